#include "processing/views/PxPreviewsForm.h"

#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/pixkitproc_hue.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QApplication>
#include <cmath>

namespace {

constexpr int DesignWidth = 536;
constexpr int DesignHeight = 421;

int Int(double V) { return int(std::lround(V)); }

TPxRGB Grey(double V)
{
    const uint8_t g = uint8_t(std::clamp(Int(V), 0, 255));
    return TPxRGB{g, g, g};
}

} // namespace

TPxPreviewsForm::TPxPreviewsForm(TPxPreviewsRequest &Request, QWidget *Owner)
    : TForm(Owner)
    , FRequest(Request)
{
    setObjectName(QStringLiteral("TPxPreviewsForm"));
    SetCaption(QStringLiteral("Previews"));
    TPixKitProc *proc = Request.Proc;
    if (proc && !proc->PreviewFont.Name.isEmpty())
        setFont(QFont(proc->PreviewFont.Name, proc->PreviewFont.Size() > 0 ? proc->PreviewFont.Size() : 9));

    // Views: the picture and its preview.
    auto *views = new QHBoxLayout;
    for (auto [label, title, name] : {std::tuple{&imgOriginal, QStringLiteral("Original"), "imgOriginal"},
                                      std::tuple{&imgPreview, QStringLiteral("Preview"), "imgPreview"}}) {
        auto *box = new QGroupBox(title, this);
        auto *l = new QVBoxLayout(box);
        *label = new QLabel(box);
        (*label)->setObjectName(QString::fromLatin1(name));
        (*label)->setAlignment(Qt::AlignCenter);
        (*label)->setMinimumSize(200, 150);
        QColor bk = QColor(Qt::black);
        if (proc) {
            const TPxRGB c = PxTColorToRGB(proc->GetBackground());
            bk = QColor(c.r, c.g, c.b);
        }
        (*label)->setStyleSheet(QStringLiteral("background-color: %1").arg(bk.name()));
        l->addWidget(*label);
        views->addWidget(box);
    }

    pcPages = new QTabWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    const TColor background = proc ? proc->GetBackground() : clBlack;
    AddPage(1, QStringLiteral("Contrast"),
            {{QStringLiteral("Contrast"), Field(-100, 100, 0)}, {QStringLiteral("Brightness"), Field(-255, 255, 0)}},
            [](TPxBitmap &B, const std::vector<double> &V) {
                const int w = B.Width(), h = B.Height();
                if (Int(V[0]) != 0) {
                    int r, g, b;
                    PxAverageRGB(B, r, g, b);
                    PxAdjustContrast(B, Int(V[0]), r, g, b, 0, 0, w, h);
                }
                if (Int(V[1]) != 0)
                    PxOffsetChannels(B, Int(V[1]), Int(V[1]), Int(V[1]), 0, 0, w, h);
            });
    AddPage(2, QStringLiteral("HSV"),
            {{QStringLiteral("Hue"), Field(-180, 180, 0)},
             {QStringLiteral("Saturation"), Field(-100, 100, 0)},
             {QStringLiteral("Value"), Field(-100, 100, 0)}},
            [](TPxBitmap &B, const std::vector<double> &V) {
                PxAdjustHSV(B, Int(V[0]), Int(V[1]), Int(V[2]), 0, 0, B.Width(), B.Height());
            });
    AddPage(3, QStringLiteral("HSL"),
            {{QStringLiteral("Hue"), Field(-180, 180, 0)},
             {QStringLiteral("Saturation"), Field(-100, 100, 0)},
             {QStringLiteral("Luminosity"), Field(-100, 100, 0)}},
            [](TPxBitmap &B, const std::vector<double> &V) {
                PxAdjustHSL(B, Int(V[0]), Int(V[1]), Int(V[2]), 0, 0, B.Width(), B.Height());
            });
    AddPage(4, QStringLiteral("RGB"),
            {{QStringLiteral("Red"), Field(-255, 255, 0)},
             {QStringLiteral("Green"), Field(-255, 255, 0)},
             {QStringLiteral("Blue"), Field(-255, 255, 0)}},
            [](TPxBitmap &B, const std::vector<double> &V) {
                PxOffsetChannels(B, Int(V[0]), Int(V[1]), Int(V[2]), 0, 0, B.Width(), B.Height());
            });
    AddPage(6, QStringLiteral("Equalization"),
            {{QStringLiteral("Low"), Field(0, 255, 0)}, {QStringLiteral("High"), Field(0, 255, 255)}},
            [](TPxBitmap &B, const std::vector<double> &V) {
                PxHistEqualize(B, 0, 0, Grey(V[0]), Grey(V[1]), B.Width(), B.Height());
            });
    AddPage(11, QStringLiteral("Rotate"), {{QStringLiteral("Angle"), Field(-360, 360, 0, 1)}},
            [background](TPxBitmap &B, const std::vector<double> &V) {
                TPixKitProc rotate;
                rotate.SetAttachedPxBitmap(&B);
                rotate.SetBackground(background);
                rotate.Rotate(V[0], true, 2, -1);
            });

    chkLockPreview = new QCheckBox(QStringLiteral("Lock preview"), this);
    chkLockPreview->setObjectName(QStringLiteral("chkLockPreview"));
    chkLockPreview->setChecked(Request.LockPreview);
    btnReset = new QPushButton(QStringLiteral("Reset"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnReset->setVisible(!proc || (proc->PreviewsParams & prppShowResetButton));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkLockPreview);
    buttons->addStretch();
    buttons->addWidget(btnReset);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->addLayout(views, 1);
    layout->addWidget(pcPages);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(chkLockPreview, &QCheckBox::toggled, this, [this] { ParamsChange(); });

    // Border, size and place.
    if (Request.Sizeable)
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                       | Qt::WindowCloseButtonHint);
    else
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QScreen *screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->logicalDotsPerInchX() / 96.0 : 1.0;
    const int w = Request.Width >= 1 ? Request.Width : int(scale * DesignWidth);
    const int h = Request.Height >= 1 ? Request.Height : int(scale * DesignHeight);
    resize(w, h);
    if (Request.Left < 0 && Request.Top < 0) {
        if (screen)
            move(screen->availableGeometry().center() - QPoint(w / 2, h / 2));
    } else
        move(Request.Left, Request.Top);

    ShowBitmap(imgOriginal, Request.Input);
    FPreview.Assign(Request.Input);
    ShowBitmap(imgPreview, FPreview);
}

QDoubleSpinBox *TPxPreviewsForm::Field(double Low, double High, double Default, int Decimals)
{
    auto *f = new QDoubleSpinBox;
    f->setRange(Low, High);
    f->setDecimals(Decimals);
    f->setValue(Default);
    return f;
}

void TPxPreviewsForm::AddPage(int Bit, const QString &Caption,
                              const std::vector<std::pair<QString, QDoubleSpinBox *>> &Fields,
                              std::function<void(TPxBitmap &, const std::vector<double> &)> Apply)
{
    if (!(FRequest.Pages & 1u) && !(FRequest.Pages & (1u << Bit))) {
        for (const auto &f : Fields)
            delete f.second;
        return;
    }
    auto *page = new QWidget(pcPages);
    auto *form = new QFormLayout(page);
    TPage p{Caption, {}, {}, std::move(Apply)};
    for (const auto &[label, field] : Fields) {
        field->setParent(page);
        form->addRow(label, field);
        p.Fields.push_back(field);
        p.Defaults.push_back(field->value());
        connect(field, &QDoubleSpinBox::valueChanged, this, [this] { ParamsChange(); });
    }
    pcPages->addTab(page, Caption);
    FPages.push_back(std::move(p));
}

QStringList TPxPreviewsForm::PageCaptions() const
{
    QStringList out;
    for (const TPage &p : FPages)
        out << p.Caption;
    return out;
}

std::vector<QDoubleSpinBox *> TPxPreviewsForm::PageFields(const QString &Caption) const
{
    for (const TPage &p : FPages)
        if (p.Caption == Caption)
            return p.Fields;
    return {};
}

void TPxPreviewsForm::Render(TPxBitmap &Out, QStringList *Names) const
{
    Out.Assign(FRequest.Input);
    for (const TPage &p : FPages) {
        std::vector<double> values;
        for (QDoubleSpinBox *f : p.Fields)
            values.push_back(f->value());
        if (values == p.Defaults)
            continue;
        p.Apply(Out, values);
        if (Names)
            *Names << p.Caption;
    }
}

void TPxPreviewsForm::ShowBitmap(QLabel *Label, const TPxBitmap &Bitmap)
{
    if (Bitmap.IsEmpty()) {
        Label->clear();
        return;
    }
    const QImage image = Bitmap.ToQImage().scaled(Label->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Label->setPixmap(QPixmap::fromImage(image));
}

void TPxPreviewsForm::ParamsChange()
{
    if (chkLockPreview->isChecked())
        return;
    Render(FPreview, nullptr);
    ShowBitmap(imgPreview, FPreview);
}

void TPxPreviewsForm::btnResetClick()
{
    const bool hard = !FRequest.Proc || (FRequest.Proc->PreviewsParams & prppHardReset);
    const int current = pcPages->currentIndex();
    for (int i = 0; i < int(FPages.size()); ++i)
        if (hard || i == current)
            for (size_t k = 0; k < FPages[size_t(i)].Fields.size(); ++k) {
                QSignalBlocker block(FPages[size_t(i)].Fields[k]);
                FPages[size_t(i)].Fields[k]->setValue(FPages[size_t(i)].Defaults[k]);
            }
    ParamsChange();
}

void TPxPreviewsForm::btnOKClick()
{
    QStringList names;
    Render(FRequest.Result, &names);
    FRequest.Caption = names.join(QLatin1Char(','));
    FRequest.LockPreview = chkLockPreview->isChecked();
    if (TPixKitProc *proc = FRequest.Proc) {
        proc->AppliedSteps.Clear();
        for (const QString &n : names)
            proc->AppliedSteps.Add(n.toStdString());
    }
    SetModalResult(mrOk);
}

void TPxPreviewsForm::btnCancelClick()
{
    SetModalResult(mrCancel);
}

bool PxRunPreviewsDialog(TPxPreviewsRequest &Request)
{
    TPxPreviewsForm form(Request, QApplication::activeWindow());
    if (Request.Proc && Request.Proc->OnPreview)
        Request.Proc->OnPreview(Request.Proc, &form);
    return form.ShowModal() == mrOk;
}

void PxInstallPreviewsDialog()
{
    PxSetPreviewsDialogRunner(PxRunPreviewsDialog);
}
