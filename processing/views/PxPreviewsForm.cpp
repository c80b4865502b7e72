#include "processing/views/PxPreviewsForm.h"

#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/gaussblur.h"
#include "processing/imageproc/lenswave.h"
#include "processing/imageproc/neighbourhood.h"
#include "processing/imageproc/pixkitproc_hue.h"
#include "processing/imageproc/tone.h"
#include "platform/rtl/SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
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

const QString FilterFiles = QStringLiteral("Filter files (*.flt);;All files (*)");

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
            [](TPxBitmap &B, const TValues &V) {
                const int w = B.Width(), h = B.Height();
                if (Int(V[0]) != 0) {
                    int r, g, b;
                    PxAverageRGB(B, r, g, b);
                    PxAdjustContrast(B, Int(V[0]), r, g, b, 0, 0, w, h);
                }
                if (Int(V[1]) != 0)
                    PxOffsetChannels(B, Int(V[1]), Int(V[1]), Int(V[1]), 0, 0, w, h);
            },
            {[](const TIPDialogParams &P) { return TValues{double(P.Contrast), double(P.Brightness)}; },
             [](TIPDialogParams &P, const TValues &V) {
                 P.Contrast = Int(V[0]);
                 P.Brightness = Int(V[1]);
             }});
    AddPage(2, QStringLiteral("HSV"),
            {{QStringLiteral("Hue"), Field(-180, 180, 0)},
             {QStringLiteral("Saturation"), Field(-100, 100, 0)},
             {QStringLiteral("Value"), Field(-100, 100, 0)}},
            [](TPxBitmap &B, const TValues &V) {
                PxAdjustHSV(B, Int(V[0]), Int(V[1]), Int(V[2]), 0, 0, B.Width(), B.Height());
            },
            {[](const TIPDialogParams &P) { return TValues{double(P.HsvHue), double(P.HsvSat), double(P.HsvVal)}; },
             [](TIPDialogParams &P, const TValues &V) {
                 P.HsvHue = Int(V[0]);
                 P.HsvSat = Int(V[1]);
                 P.HsvVal = Int(V[2]);
             }});
    AddPage(3, QStringLiteral("HSL"),
            {{QStringLiteral("Hue"), Field(-180, 180, 0)},
             {QStringLiteral("Saturation"), Field(-100, 100, 0)},
             {QStringLiteral("Luminosity"), Field(-100, 100, 0)}},
            [](TPxBitmap &B, const TValues &V) {
                PxAdjustHSL(B, Int(V[0]), Int(V[1]), Int(V[2]), 0, 0, B.Width(), B.Height());
            },
            {[](const TIPDialogParams &P) { return TValues{double(P.HslHue), double(P.HslSat), double(P.HslLum)}; },
             [](TIPDialogParams &P, const TValues &V) {
                 P.HslHue = Int(V[0]);
                 P.HslSat = Int(V[1]);
                 P.HslLum = Int(V[2]);
             }});
    AddPage(4, QStringLiteral("RGB"),
            {{QStringLiteral("Red"), Field(-255, 255, 0)},
             {QStringLiteral("Green"), Field(-255, 255, 0)},
             {QStringLiteral("Blue"), Field(-255, 255, 0)}},
            [](TPxBitmap &B, const TValues &V) {
                PxOffsetChannels(B, Int(V[0]), Int(V[1]), Int(V[2]), 0, 0, B.Width(), B.Height());
            },
            {[](const TIPDialogParams &P) { return TValues{double(P.RgbRed), double(P.RgbGreen), double(P.RgbBlue)}; },
             [](TIPDialogParams &P, const TValues &V) {
                 P.RgbRed = Int(V[0]);
                 P.RgbGreen = Int(V[1]);
                 P.RgbBlue = Int(V[2]);
             }});
    AddUserFilterPage();
    AddPage(6, QStringLiteral("Equalization"),
            {{QStringLiteral("Low"), Field(0, 255, 0)}, {QStringLiteral("High"), Field(0, 255, 255)}},
            [](TPxBitmap &B, const TValues &V) {
                PxHistEqualize(B, 0, 0, Grey(V[0]), Grey(V[1]), B.Width(), B.Height());
            },
            {[](const TIPDialogParams &P) { return TValues{double(P.EqualizeLow.g), double(P.EqualizeHigh.g)}; },
             [](TIPDialogParams &P, const TValues &V) {
                 P.EqualizeLow = Grey(V[0]);
                 P.EqualizeHigh = Grey(V[1]);
             }});
    {
        // The light starts at the picture's centre until the user places it.
        const int w = Request.Input.Width(), h = Request.Input.Height();
        AddPage(7, QStringLiteral("Bump map"),
                {{QStringLiteral("Light X"), Field(-10000, 10000, w / 2)},
                 {QStringLiteral("Light Y"), Field(-10000, 10000, h / 2)},
                 {QStringLiteral("Width"), Field(1, 10000, std::max(1, w / 2))},
                 {QStringLiteral("Height"), Field(1, 10000, std::max(1, h / 2))},
                 {QStringLiteral("Mix"), Field(0, 100, 0)},
                 {QStringLiteral("Red"), Field(0, 255, 255)},
                 {QStringLiteral("Green"), Field(0, 255, 255)},
                 {QStringLiteral("Blue"), Field(0, 255, 255)}},
                [](TPxBitmap &B, const TValues &V) {
                    TPxProgressRec none;
                    PxBumpMapping(B, Int(V[0]), Int(V[1]), Int(V[2]), Int(V[3]), Int(V[4]),
                                  PxMakeRGB(uint8_t(Int(V[5])), uint8_t(Int(V[6])), uint8_t(Int(V[7]))), 0, 0,
                                  B.Width(), B.Height(), none);
                },
                {[w, h](const TIPDialogParams &P) {
                     TValues v{double(P.BumpX), double(P.BumpY), double(P.BumpWidth), double(P.BumpHeight),
                               double(P.BumpParam), double(P.BumpColor.r), double(P.BumpColor.g),
                               double(P.BumpColor.b)};
                     if (P.BumpAutoCentre) {
                         v[0] = w / 2;
                         v[1] = h / 2;
                         v[2] = std::max(1, w / 2);
                         v[3] = std::max(1, h / 2);
                     }
                     return v;
                 },
                 [](TIPDialogParams &P, const TValues &V) {
                     P.BumpX = Int(V[0]);
                     P.BumpY = Int(V[1]);
                     P.BumpWidth = Int(V[2]);
                     P.BumpHeight = Int(V[3]);
                     P.BumpParam = Int(V[4]);
                     P.BumpColor = PxMakeRGB(uint8_t(Int(V[5])), uint8_t(Int(V[6])), uint8_t(Int(V[7])));
                 }});
    }
    {
        // The lens starts on the picture's centre until the user places it.
        const int w = Request.Input.Width(), h = Request.Input.Height();
        AddPage(8, QStringLiteral("Lens"),
                {{QStringLiteral("X"), Field(-10000, 10000, w / 2)},
                 {QStringLiteral("Y"), Field(-10000, 10000, h / 2)},
                 {QStringLiteral("Width"), Field(1, 10000, std::max(1, w / 2))},
                 {QStringLiteral("Height"), Field(1, 10000, std::max(1, h / 2))},
                 {QStringLiteral("Refraction"), Field(-10, 10, 1.7, 2)}},
                [](TPxBitmap &B, const TValues &V) {
                    PxLens(B, Int(V[0]), Int(V[1]), Int(V[2]), Int(V[3]), V[4]);
                },
                {[w, h](const TIPDialogParams &P) {
                     TValues v{double(P.LensX), double(P.LensY), double(P.LensWidth), double(P.LensHeight),
                               P.LensRefraction};
                     if (P.LensAutoCentre) {
                         v[0] = w / 2;
                         v[1] = h / 2;
                         v[2] = std::max(1, w / 2);
                         v[3] = std::max(1, h / 2);
                     }
                     return v;
                 },
                 [](TIPDialogParams &P, const TValues &V) {
                     P.LensX = Int(V[0]);
                     P.LensY = Int(V[1]);
                     P.LensWidth = Int(V[2]);
                     P.LensHeight = Int(V[3]);
                     P.LensRefraction = V[4];
                 }});
    }
    AddPage(9, QStringLiteral("Wave"),
            {{QStringLiteral("Amplitude"), Field(0, 100, 10)},
             {QStringLiteral("Wavelength"), Field(0, 100, 10)},
             {QStringLiteral("Phase"), Field(0, 360, 0)},
             {QStringLiteral("Reflective"), Field(0, 1, 0)}},
            [](TPxBitmap &B, const TValues &V) { PxWave(B, Int(V[0]), Int(V[1]), {}, Int(V[3]) != 0, Int(V[2])); },
            {[](const TIPDialogParams &P) {
                 return TValues{double(P.WaveAmplitude), double(P.WaveLength), double(P.WavePhase),
                                P.WaveReflective ? 1.0 : 0.0};
             },
             [](TIPDialogParams &P, const TValues &V) {
                 P.WaveAmplitude = Int(V[0]);
                 P.WaveLength = Int(V[1]);
                 P.WavePhase = Int(V[2]);
                 P.WaveReflective = Int(V[3]) != 0;
             }});
    AddPage(10, QStringLiteral("Morph filters"),
            {{QStringLiteral("Filter"), Field(0, 3, 0)}, {QStringLiteral("Window"), Field(0, 20, 1)}},
            [](TPxBitmap &B, const TValues &V) {
                PxMorphFilter(B, Int(V[1]), Int(V[0]), nullptr, {}, 0, 0, B.Width(), B.Height());
            },
            {[](const TIPDialogParams &P) { return TValues{double(P.MorphFilter), double(P.MorphWindow)}; },
             [](TIPDialogParams &P, const TValues &V) {
                 P.MorphFilter = Int(V[0]);
                 P.MorphWindow = Int(V[1]);
             }});
    AddPage(11, QStringLiteral("Rotate"), {{QStringLiteral("Angle"), Field(-360, 360, 0, 1)}},
            [background](TPxBitmap &B, const TValues &V) {
                TPixKitProc rotate;
                rotate.SetAttachedPxBitmap(&B);
                rotate.SetBackground(background);
                rotate.Rotate(V[0], true, 2, -1);
            },
            {[](const TIPDialogParams &P) { return TValues{P.RotateAngle}; },
             [](TIPDialogParams &P, const TValues &V) { P.RotateAngle = V[0]; }});
    AddPage(13, QStringLiteral("Gamma Correction"), {{QStringLiteral("Gamma"), Field(0.1, 10, 1.0, 1)}},
            [](TPxBitmap &B, const TValues &V) { PxGammaCorrect24(B, 7, nullptr, std::max(0.1, V[0])); },
            {[](const TIPDialogParams &P) { return TValues{std::trunc(P.GammaValue * 10) / 10}; },
             [](TIPDialogParams &P, const TValues &V) { P.GammaValue = V[0]; }});
    AddPage(14, QStringLiteral("Sharpen"),
            {{QStringLiteral("Intensity"), Field(0, 100, 1)}, {QStringLiteral("Neighbourhood"), Field(1, 30, 4)}},
            [](TPxBitmap &B, const TValues &V) {
                PxSharpen(B, 0, 0, B.Width(), B.Height(), Int(V[0]), Int(V[1]));
            },
            {[](const TIPDialogParams &P) {
                 return TValues{double(P.SharpenIntensity), double(P.SharpenNeighbourhood)};
             },
             [](TIPDialogParams &P, const TValues &V) {
                 P.SharpenIntensity = Int(V[0]);
                 P.SharpenNeighbourhood = Int(V[1]);
             }});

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

TPxPreviewsForm::TPage *TPxPreviewsForm::AddPage(int Bit, const QString &Caption,
                                                 const std::vector<std::pair<QString, QDoubleSpinBox *>> &Fields,
                                                 std::function<void(TPxBitmap &, const TValues &)> Apply,
                                                 const TPageState &State)
{
    if (!(FRequest.Pages & 1u) && !(FRequest.Pages & (1u << Bit))) {
        for (const auto &f : Fields)
            delete f.second;
        return nullptr;
    }
    auto *page = new QWidget(pcPages);
    auto *form = new QFormLayout(page);
    TPage p{Caption, {}, {}, std::move(Apply), State.Store, State.StepName, page};
    for (const auto &[label, field] : Fields) {
        field->setParent(page);
        form->addRow(label, field);
        p.Fields.push_back(field);
        p.Defaults.push_back(field->value());
    }
    if (State.Load && FRequest.Proc) {
        const TValues v = State.Load(FRequest.Proc->DialogParams());
        for (size_t i = 0; i < p.Fields.size() && i < v.size(); ++i)
            p.Fields[i]->setValue(v[i]);
    }
    for (QDoubleSpinBox *field : p.Fields)
        connect(field, &QDoubleSpinBox::valueChanged, this, [this] { ParamsChange(); });
    pcPages->addTab(page, Caption);
    FPages.push_back(std::move(p));
    return &FPages.back();
}

void TPxPreviewsForm::AddUserFilterPage()
{
    std::vector<std::pair<QString, QDoubleSpinBox *>> fields;
    const TPxConvolutionFilter identity;
    for (int i = 0; i < 9; ++i)
        fields.push_back({QStringLiteral("Value %1").arg(i + 1), Field(-9999, 9999, identity.Values[i])});
    fields.push_back({QStringLiteral("Divisor"), Field(-9999, 9999, identity.Divisor)});
    auto toFilter = [](const TValues &V) {
        TPxConvolutionFilter f;
        for (int i = 0; i < 9; ++i)
            f.Values[i] = Int(V[size_t(i)]);
        f.Divisor = Int(V[9]);
        return f;
    };
    TPage *page = AddPage(
        5, QStringLiteral("User filter"), fields,
        [toFilter](TPxBitmap &B, const TValues &V) {
            TPxProgressRec none;
            PxApplyFilter24(B, toFilter(V), 0, 0, B.Width(), B.Height(), none);
        },
        {[](const TIPDialogParams &P) {
             TValues v(P.UserFilter.Values, P.UserFilter.Values + 9);
             v.push_back(P.UserFilter.Divisor);
             return v;
         },
         [toFilter](TIPDialogParams &P, const TValues &V) { P.UserFilter = toFilter(V); },
         [toFilter](const TValues &V) {
             return QStringLiteral("Filter ") + QString::fromStdString(PxFilterToText(toFilter(V)));
         }});
    if (!page)
        return;
    // The kernel as a 3 x 3 grid with the divisor below, then presets and files.
    auto *form = static_cast<QFormLayout *>(page->Widget->layout());
    auto *grid = new QGridLayout;
    for (int i = 0; i < 10; ++i) {
        QFormLayout::TakeRowResult row = form->takeRow(0);
        if (row.labelItem) {
            delete row.labelItem->widget();
            delete row.labelItem;
        }
        delete row.fieldItem;
        if (i < 9)
            grid->addWidget(page->Fields[size_t(i)], i / 3, i % 3);
    }
    form->addRow(QStringLiteral("Kernel"), grid);
    form->addRow(QStringLiteral("Divisor"), page->Fields[9]);
    cbFilters = new QComboBox(page->Widget);
    cbFilters->setObjectName(QStringLiteral("cbFilters"));
    for (int i = 0; i < PxFilterCount(); ++i)
        cbFilters->addItem(QString::fromStdString(PxGetFilterName(i)));
    cbFilters->setCurrentIndex(-1);
    form->insertRow(0, QStringLiteral("Preset"), cbFilters);
    connect(cbFilters, &QComboBox::activated, this, [this](int Index) { SetUserFilter(PxGetFilter(Index)); });
    btnLoadFilter = new QPushButton(QStringLiteral("Load..."), page->Widget);
    btnLoadFilter->setObjectName(QStringLiteral("btnLoadFilter"));
    btnSaveFilter = new QPushButton(QStringLiteral("Save..."), page->Widget);
    btnSaveFilter->setObjectName(QStringLiteral("btnSaveFilter"));
    auto *files = new QHBoxLayout;
    files->addWidget(btnLoadFilter);
    files->addWidget(btnSaveFilter);
    files->addStretch();
    form->addRow(files);
    const QString folder = FRequest.Proc ? FRequest.Proc->FilterFolder : QString();
    connect(btnLoadFilter, &QPushButton::clicked, this, [this, folder] {
        const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Load filter"), folder, FilterFiles);
        if (!name.isEmpty())
            LoadFilterFile(name);
    });
    connect(btnSaveFilter, &QPushButton::clicked, this, [this, folder] {
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save filter"), folder, FilterFiles);
        if (!name.isEmpty())
            SaveFilterFile(name);
    });
}

TPxPreviewsForm::TPage *TPxPreviewsForm::FindPage(const QString &Caption)
{
    for (TPage &p : FPages)
        if (p.Caption == Caption)
            return &p;
    return nullptr;
}

TPxConvolutionFilter TPxPreviewsForm::UserFilter() const
{
    TPxConvolutionFilter f;
    const std::vector<QDoubleSpinBox *> fields = PageFields(QStringLiteral("User filter"));
    if (fields.size() != 10)
        return f;
    for (int i = 0; i < 9; ++i)
        f.Values[i] = Int(fields[size_t(i)]->value());
    f.Divisor = Int(fields[9]->value());
    return f;
}

void TPxPreviewsForm::SetUserFilter(const TPxConvolutionFilter &Filter)
{
    TPage *page = FindPage(QStringLiteral("User filter"));
    if (!page)
        return;
    for (int i = 0; i < 10; ++i) {
        QSignalBlocker block(page->Fields[size_t(i)]);
        page->Fields[size_t(i)]->setValue(i < 9 ? Filter.Values[i] : Filter.Divisor);
    }
    ParamsChange();
}

bool TPxPreviewsForm::LoadFilterFile(const QString &FileName, bool Quiet)
{
    TPxConvolutionFilter f = UserFilter();
    try {
        PxLoadFilter(FileName, f);
    } catch (const std::exception &e) {
        if (!Quiet)
            QMessageBox::warning(this, QStringLiteral("Load filter"),
                                 QStringLiteral("The filter file cannot be read.\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    SetUserFilter(f);
    return true;
}

bool TPxPreviewsForm::SaveFilterFile(const QString &FileName, bool Quiet)
{
    try {
        PxSaveFilter(FileName, UserFilter());
    } catch (const std::exception &e) {
        if (!Quiet)
            QMessageBox::warning(this, QStringLiteral("Save filter"),
                                 QStringLiteral("The filter file cannot be written.\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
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
        TValues values;
        for (QDoubleSpinBox *f : p.Fields)
            values.push_back(f->value());
        if (values == p.Defaults)
            continue;
        p.Apply(Out, values);
        if (Names)
            *Names << (p.StepName ? p.StepName(values) : p.Caption);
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
    if (hard && FRequest.Proc)
        FRequest.Proc->DialogParams().Reset();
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
        for (const TPage &p : FPages)
            if (p.Store) {
                TValues values;
                for (QDoubleSpinBox *f : p.Fields)
                    values.push_back(f->value());
                p.Store(proc->DialogParams(), values);
            }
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
