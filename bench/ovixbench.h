#pragma once
// Subcommands of ovixbench. Each file that times an operation registers one
// command with OVIXBENCH_COMMAND; main() dispatches by name.
#include <QStringList>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ovixbench {

struct Command {
    const char *Name;
    const char *Usage;
    std::function<int(const QStringList &args)> Run;
};

std::vector<Command> &Commands();

struct Registrar {
    Registrar(const char *name, const char *usage, std::function<int(const QStringList &)> run)
    {
        Commands().push_back({name, usage, std::move(run)});
    }
};

// Runs fn `repeat` times and prints the best and mean wall time of one run.
void TimeIt(const std::string &label, int repeat, const std::function<void()> &fn);

// Value of "--name V" in args (removed from args), or def.
QString TakeOption(QStringList &args, const QString &name, const QString &def = QString());

} // namespace ovixbench

#define OVIXBENCH_CONCAT2(a, b) a##b
#define OVIXBENCH_CONCAT(a, b) OVIXBENCH_CONCAT2(a, b)
#define OVIXBENCH_COMMAND(name, usage, fn) \
    static ::ovixbench::Registrar OVIXBENCH_CONCAT(ovixbenchReg_, __LINE__)(name, usage, fn)
