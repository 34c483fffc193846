#pragma once

#include <QString>
#include <QTextStream>

// quintavo-admin import: reads the file a record or a card at a time and adds each contact
// to the table as it comes, in one transaction. A problem in the file is written out as it
// is found; the notes, the names passed over and the names already taken wait on disk for
// the end. All of it or none of it is imported. Gives the exit status.
int ImportFile(const QString& path, bool skipDuplicates, QTextStream& err);
