#pragma once

#include "hive_files.h"
#include "registry_hive.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The predefined roots under which every key lies.
enum class RegistryRoot { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG };

// What a probe learns of a value without reading it.
struct TRegDataInfo {
    quint32 RegData = REG_NONE;
    int DataSize = 0;
};

// Why the hive could not be opened, saved or changed: the file or folder at fault, and
// either why it is not trusted (in Portuguese, naming it) or the system's error number.
struct RegistryFailure {
    QString path;
    QString distrust;
    int error = 0;
};

// The registry accessor: one key at a time, opened, used and let go. The registry
// is the hive file of AppPaths::HiveFile(); an open reads it, and letting a key go
// writes it back when something was written.
//
// Both opens ask for reading and writing, as the registry's full access does, so a
// hive file that the user may read but not write refuses them like a missing key.
// A save replaces the file through a temporary file renamed over it, so the file
// on disk is always the old or the new one; it is readable by its owner only. Saves
// take turns under a lock on the hive's folder, and each one changes only its own key
// and values in the file as it then is, so that no writer undoes another's values.
class TRegistry {
public:
    TRegistry();
    explicit TRegistry(const QString& hiveFile, HiveFiles& files = HiveFiles::System());
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The root under which keys are opened; HKEY_CURRENT_USER until set.
    void SetRootKey(RegistryRoot root);
    RegistryRoot RootKey() const;
    // With lazy writing off (write-through), letting a key go flushes the hive to
    // the disk before it returns. On until switched off.
    void SetLazyWrite(bool lazy);

    // Opens a key: "\SOFTWARE\X" from the root, "X" below the key open now.
    // canCreate false (loading): the key must exist; a hive file that cannot be
    // parsed counts as missing. canCreate true (saving): a missing key is created;
    // a hive file that cannot be parsed is started afresh, and its old content is
    // kept beside it, under a name of its own, when the new one is written.
    // Either way a key open before is let go first.
    bool OpenKey(const QString& key, bool canCreate);
    // Lets the open key go, writing the hive back when anything was written.
    // False when that write failed; the file is then as it was. Also false when
    // the rename into place could not be synced to the disk (write-through only):
    // the file may then be the new one, but the save may not outlive a power loss.
    bool CloseKey();
    bool HasCurrentKey() const;
    // Removes a key ("\SOFTWARE\X" from the root, "X" below the key open now), the keys
    // below it and their values, saved as a write is; a key open before is let go
    // first. True when the key is gone, also when there was none.
    bool DeleteKey(const QString& key);
    // The full path of the open key, from its root's name.
    QString CurrentPath() const;
    // Why the last OpenKey, CloseKey or DeleteKey failed; none when it did not fail, or
    // when all that failed was a missing key or a file that cannot be parsed.
    const std::optional<RegistryFailure>& LastFailure() const;

    // Probe: whether the value exists, its type and its data size.
    bool GetDataInfo(const QString& valueName, TRegDataInfo& info) const;
    // Delivers type and data; fails when the value is missing or its data does
    // not fit a buffer of bufferSize bytes.
    bool ReadData(const QString& valueName, quint32& type, QByteArray& data, int bufferSize) const;
    // Reads one value as text: a missing value, or one of data size 0, is the
    // empty text; REG_SZ and REG_EXPAND_SZ give their data up to the first NUL,
    // without expanding %names%; nothing when the value is of any other type or
    // cannot be read.
    std::optional<QString> ReadString(const QString& valueName) const;
    // Stores the text as REG_SZ with its final NUL. False when no key is open.
    bool WriteString(const QString& valueName, const QString& value);

private:
    QString AbsoluteKeyPath(const QString& key) const;
    bool WriteHive();
    // Reads the hive again under the folder's lock, changes it and writes it back.
    bool SaveChange(const std::function<void(RegistryHive&)>& change);
    // Keeps why the hive could not be used; false.
    bool Fail(const RegistryFailure& why);

    QString hiveFile_;
    HiveFiles& files_;
    RegistryRoot root_ = RegistryRoot::HKEY_CURRENT_USER;
    bool lazyWrite_ = true;
    std::optional<RegistryHive> hive_;
    std::optional<RegistryFailure> failure_;
    QString currentPath_;
    bool modified_ = false;
    // What this accessor wrote to the open key, in order: all a save changes.
    std::vector<std::pair<QString, HiveValue>> written_;
};
