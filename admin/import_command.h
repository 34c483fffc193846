#pragma once

#include <QString>
#include <QTextStream>

// quintavo-admin import: reads the file a record or a card at a time and adds each contact
// to the table as it comes, in one transaction. A problem in the file is written out as it
// is found; the names passed over and the names already taken wait on disk for the end,
// the notes in memory: the first fifty, and how many more there are of each kind. All of
// it or none of it is imported. The path "-" is the standard input. Gives the exit status.
int ImportFile(const QString& path, bool skipDuplicates, QTextStream& err);
