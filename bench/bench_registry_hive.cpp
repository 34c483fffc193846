// How long the hive reader and writer take: a settings hive of the usual size, a
// hive of many keys, and one value of 10 MB.
#include <benchmark/benchmark.h>

#include "registry.h"
#include "registry_hive.h"

#include <QTemporaryDir>

namespace {

// The accented letters are single bytes written as hex escapes, and each escape ends because the
// character after it is no hex digit. This hive has CRLF line ends, while ManyKeys uses bare LF.
QByteArray SettingsHive()
{
    return "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\r\n"
           "\"SMTPServer\"=\"smtp.example.net\"\r\n\"ExtLineNumber\"=\"0\"\r\n\"ONome\"=\"Jos\xe9 Concei\xe7\xe3o\"\r\n"
           "\"OIMeio\"=\"jose@example.net\"\r\n\"Disca\"=\"T\"\r\n";
}

QByteArray ManyKeys(int keys)
{
    QByteArray hive = "REGEDIT4\n";
    for (int k = 0; k < keys; ++k) {
        hive += "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Programa " + QByteArray::number(k) + "]\n";
        hive += "\"Nome\"=\"valor " + QByteArray::number(k) + "\"\n\"Numero\"=dword:0000002a\n";
        // The hex value is broken by a backslash and resumes on an indented line, so the parser
        // must also join continued lines for every key.
        hive += "\"Caminho\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,\\\n"
                "  25,00,00,00\n";
    }
    return hive;
}

QByteArray TenMegabyteValue()
{
    return "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Grande]\n\"Texto\"=\"" + QByteArray(10 * 1024 * 1024, 'x') + "\"\n";
}

void Parse(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RegistryHive::Parse(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

void ParseAndWriteBack(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        // Parsing inside the loop gives each iteration an unmodified hive. The result is
        // dereferenced unchecked, so a fixture passed here must parse.
        std::optional<RegistryHive> hive = RegistryHive::Parse(bytes);
        // The length 4 takes in the terminating NUL of "Ana". ManyKeys holds no key of this name,
        // since its keys run from "Programa 0" upwards.
        hive->SetValue(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0"), QStringLiteral("ONome"),
                       HiveValue{REG_SZ, QByteArray("Ana", 4)});
        benchmark::DoNotOptimize(hive->ToBytes());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

// One save as the options dialog makes it: open, five writes, write-through close.
void SaveThroughTheAccessor(benchmark::State& state)
{
    QTemporaryDir folder;
    // All iterations share this one path, so later ones meet the file that earlier ones left.
    const QString hive = folder.path() + QStringLiteral("/system.reg");
    for (auto _ : state) {
        TRegistry registry(hive);
        registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
        // Argument 0 turns lazy writing on and 1 turns it off, which is why the argument is
        // labelled write_through.
        registry.SetLazyWrite(state.range(0) == 0);
        registry.OpenKey(QStringLiteral("\\SOFTWARE\\Quintavo 1.0"), true);
        for (const char* name : {"SMTPServer", "ExtLineNumber", "ONome", "OIMeio", "Disca"})
            registry.WriteString(QString::fromLatin1(name), QStringLiteral("valor"));
        benchmark::DoNotOptimize(registry.CloseKey());
    }
}

}  // namespace

// The fixture is built before the timed loop starts, so its cost stays out of the figures.
BENCHMARK_CAPTURE(Parse, settings_hive, SettingsHive());
BENCHMARK_CAPTURE(Parse, keys_1000, ManyKeys(1000));
BENCHMARK_CAPTURE(Parse, value_10_MB, TenMegabyteValue())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseAndWriteBack, settings_hive, SettingsHive());
BENCHMARK_CAPTURE(ParseAndWriteBack, keys_1000, ManyKeys(1000))->Unit(benchmark::kMillisecond);
BENCHMARK(SaveThroughTheAccessor)->Arg(0)->Arg(1)->ArgName("write_through")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
