// Feeds arbitrary bytes to the hive reader. Beyond not crashing, a hive it accepts
// must write back to bytes that read as the same keys and values, and a value set
// on it must leave every other value as it was.
#include "fuzz_property.h"
#include "registry_hive.h"

#include <cstdint>

namespace {

const QString kSettingsKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0");

// Every value of `expected` is in `actual` with the same type and data, except the
// one value skipped.
void RequireSameValues(const RegistryHive& expected, const RegistryHive& actual, const QString& skippedKey = {},
                       const QString& skippedName = {})
{
    for (const QString& key : expected.KeyPaths()) {
        REQUIRE(actual.KeyExists(key));
        for (const QString& name : expected.ValueNames(key)) {
            const bool skipped =
                key.compare(skippedKey, Qt::CaseInsensitive) == 0 && name.compare(skippedName, Qt::CaseInsensitive) == 0;
            if (!skipped)
                REQUIRE(actual.Value(key, name) == expected.Value(key, name));
        }
    }
}

// A value made from the input itself, so that the writer meets every kind of text.
HiveValue ValueFrom(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return HiveValue{REG_SZ, QByteArray(1, '\0')};
    const quint32 types[] = {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_DWORD, 0x1234};
    const quint32 type = types[static_cast<uchar>(bytes[0]) % std::size(types)];
    QByteArray data = bytes.sliced(1).left(256);
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
        data = QString::fromUtf8(data).toUtf8();
    return HiveValue{type, data};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::optional<RegistryHive> hive = RegistryHive::Parse(bytes);
    if (!hive)
        return 0;

    const std::optional<RegistryHive> reread = RegistryHive::Parse(hive->ToBytes());
    REQUIRE(reread.has_value());
    RequireSameValues(*hive, *reread);
    RequireSameValues(*reread, *hive);

    const HiveValue value = ValueFrom(bytes);
    RegistryHive changed = *hive;
    changed.SetValue(kSettingsKey, QStringLiteral("ONome"), value);
    const std::optional<RegistryHive> afterChange = RegistryHive::Parse(changed.ToBytes());
    REQUIRE(afterChange.has_value());
    REQUIRE(afterChange->Value(kSettingsKey, QStringLiteral("ONome")) == value);
    RequireSameValues(*hive, *afterChange, kSettingsKey, QStringLiteral("ONome"));
    return 0;
}
