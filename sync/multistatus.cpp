/*
 * Reads WebDAV XML answers into DavEntry values and builds the XML bodies of the requests.
 * ReadMultistatus walks the list and hands on each response as soon as it is complete;
 * ReadResponse and ReadPropstat fill the entry, while ParseSyncCollection and ParseMultistatus
 * collect the same entries from a body in memory. The helpers share one forward-only reader: each
 * starts inside an element and has to leave the reader at that element's end, or its caller would
 * go on at the wrong level. Request bodies are constant text, except where they carry tokens or
 * hrefs, which go through an XML writer.
 */
#include "multistatus.h"

#include "sync_error.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kDav = QStringLiteral("DAV:");
const QString kCardDav = QStringLiteral("urn:ietf:params:xml:ns:carddav");
const QString kCalendarServer = QStringLiteral("http://calendarserver.org/ns/");

// "HTTP/1.1 200 OK" to 200.
int StatusCode(const QString& line)
{
    // Takes the second word of the line. A line without one, or with something other than a number
    // there, gives 0, which does not count as success.
    return line.section(QLatin1Char(' '), 1, 1).toInt();
}

bool Is(const QXmlStreamReader& xml, const QString& space, const char* name)
{
    // The namespace is compared by its URI, so the prefix is the server's choice: d:href and an
    // href under a default DAV: namespace both match.
    return xml.namespaceUri() == space && xml.name() == QLatin1String(name);
}

// The text of the <href> inside a property.
QByteArray ReadHref(QXmlStreamReader& xml)
{
    QByteArray href;
    while (xml.readNextStartElement()) {
        // The first href with text wins. The others are skipped rather than ending the loop, so
        // that the reader finishes at the property's end.
        if (Is(xml, kDav, "href") && href.isEmpty())
            href = xml.readElementText().trimmed().toUtf8();
        else
            xml.skipCurrentElement();
    }
    return href;
}

// Whether DAV:sync-collection is named anywhere inside the element, however the
// server nests it (RFC 3253 puts it in <supported-report><report>; some leave out <report>).
// Read without recursion, so that no nesting however deep can run the stack out.
bool NamesSyncCollection(QXmlStreamReader& xml)
{
    bool found = false;
    // Depth counts the open elements, beginning with the one the reader is already in, so 0 is
    // that element's own end. For a report element with sync-collection inside, it goes 1, 2, 3,
    // 2, 1, 0. Malformed XML also ends the loop, through atEnd().
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // Reading goes on after a match, because the caller needs the reader at the end of the
            // property.
            found = found || Is(xml, kDav, "sync-collection");
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return found;
}

// Reads one <propstat>; its properties count only when its status is 2xx.
void ReadPropstat(QXmlStreamReader& xml, DavEntry& entry)
{
    // The properties gather in an entry of their own because the status may come after them;
    // whether they count is known only at the end of the propstat.
    DavEntry found;
    int status = 0;
    while (xml.readNextStartElement()) {
        if (Is(xml, kDav, "status")) {
            status = StatusCode(xml.readElementText());
        } else if (Is(xml, kDav, "prop")) {
            while (xml.readNextStartElement()) {
                if (Is(xml, kDav, "getetag")) {
                    found.etag = xml.readElementText().trimmed().toUtf8();
                } else if (Is(xml, kCardDav, "address-data")) {
                    // Unlike the tags and tokens, the card is not trimmed: its white space and
                    // final line break are part of it.
                    found.addressData = xml.readElementText().toUtf8();
                } else if (Is(xml, kDav, "resourcetype")) {
                    while (xml.readNextStartElement()) {
                        // An address book lists both types, one element each, so each flag keeps
                        // what an earlier element set.
                        found.collection = found.collection || Is(xml, kDav, "collection");
                        found.addressBook = found.addressBook || Is(xml, kCardDav, "addressbook");
                        xml.skipCurrentElement();
                    }
                } else if (Is(xml, kDav, "current-user-principal")) {
                    found.principal = ReadHref(xml);
                } else if (Is(xml, kCardDav, "addressbook-home-set")) {
                    found.home = ReadHref(xml);
                } else if (Is(xml, kCalendarServer, "getctag")) {
                    found.ctag = xml.readElementText().trimmed().toUtf8();
                } else if (Is(xml, kDav, "sync-token")) {
                    found.syncToken = xml.readElementText().trimmed().toUtf8();
                } else if (Is(xml, kDav, "supported-report-set")) {
                    found.offersSyncCollection = NamesSyncCollection(xml);
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // A server answers in separate propstats for what it has and what it lacks. With getetag under
    // 200 and getctag under 404, the second one returns here and leaves the ETag and the status of
    // the first untouched.
    if (!Succeeded(status))
        return;
    entry.status = status;
    entry.etag = found.etag;
    entry.addressData = found.addressData;
    entry.collection = found.collection;
    entry.addressBook = found.addressBook;
    entry.principal = found.principal;
    entry.home = found.home;
    entry.ctag = found.ctag;
    entry.syncToken = found.syncToken;
    entry.offersSyncCollection = found.offersSyncCollection;
}

// The first element inside a DAV:error, by its local name.
QByteArray ReadCondition(QXmlStreamReader& xml)
{
    QByteArray condition;
    while (xml.readNextStartElement()) {
        if (condition.isEmpty())
            condition = xml.name().toUtf8();
        xml.skipCurrentElement();
    }
    return condition;
}

DavEntry ReadResponse(QXmlStreamReader& xml)
{
    DavEntry entry;
    while (xml.readNextStartElement()) {
        if (Is(xml, kDav, "href"))
            entry.href = xml.readElementText().trimmed().toUtf8();
        else if (Is(xml, kDav, "status"))
            entry.status = StatusCode(xml.readElementText());
        else if (Is(xml, kDav, "propstat"))
            ReadPropstat(xml, entry);
        else if (Is(xml, kDav, "error"))
            entry.condition = ReadCondition(xml);
        else
            xml.skipCurrentElement();
    }
    return entry;
}

// A DAV: element whose text the server reads back as the sync read it: an XML reader takes a
// CR for a line feed unless it comes as a character reference.
void WriteTextAsRead(QXmlStreamWriter& xml, const QString& name, const QByteArray& text)
{
    xml.writeStartElement(kDav, name);
    // "a\rb" is split into "a" and "b" and written with the reference to character 13 between
    // them. A text without a CR, even an empty one, is a single piece. writeCharacters escapes the
    // markup characters.
    const QStringList pieces = QString::fromUtf8(text).split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            xml.writeEntityReference(QStringLiteral("#13"));
        xml.writeCharacters(pieces.at(i));
    }
    xml.writeEndElement();
}

}  // namespace

QByteArray ReadMultistatus(QIODevice& device, const std::function<void(const DavEntry&)>& each)
{
    // Read through a device, the reader decodes the body a piece at a time; given the
    // bytes themselves, it would hold all of them decoded at once, twice their size.
    QXmlStreamReader xml(&device);
    QByteArray token;
    // A body that is empty or not XML at all fails here too, and gets the same text as one with
    // another root element.
    if (!xml.readNextStartElement() || !Is(xml, kDav, "multistatus"))
        throw SyncError(QStringLiteral("O servidor não respondeu com uma lista WebDAV (multistatus)"));
    while (xml.readNextStartElement()) {
        if (Is(xml, kDav, "response")) {
            const DavEntry entry = ReadResponse(xml);
            // What follows a fault is never read: an entry handed on was well formed.
            if (!xml.hasError())
                each(entry);
        } else if (Is(xml, kDav, "sync-token")) {
            token = xml.readElementText().trimmed().toUtf8();
        } else {
            xml.skipCurrentElement();
        }
    }
    // The loop ends in the same way at the end of the list and at a fault, so only this test tells
    // them apart. Entries before the fault have already been handed on: a caller must be ready for
    // this exception after its callback has run.
    if (xml.hasError())
        throw SyncError(QStringLiteral("A lista WebDAV do servidor não é um XML válido: %1 (linha %2)")
                            .arg(xml.errorString())
                            .arg(xml.lineNumber()));
    return token;
}

SyncCollectionAnswer ParseSyncCollection(const QByteArray& body)
{
    QBuffer device;
    device.setData(body);
    device.open(QIODevice::ReadOnly);
    SyncCollectionAnswer answer;
    // The callback only appends, so the entries keep the server's order. If the reading throws,
    // the partial answer is lost with it.
    answer.token = ReadMultistatus(device, [&](const DavEntry& entry) { answer.entries.push_back(entry); });
    return answer;
}

QByteArray ErrorCondition(const QByteArray& body)
{
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || !Is(xml, kDav, "error"))
        return QByteArray();
    const QByteArray condition = ReadCondition(xml);
    // A name read from broken XML is dropped. With an empty condition, a 412 counts as a changed
    // resource in DavResponse::Changed().
    return xml.hasError() ? QByteArray() : condition;
}

std::vector<DavEntry> ParseMultistatus(const QByteArray& body)
{
    return ParseSyncCollection(body).entries;
}

QByteArray ListingRequest()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getetag/></d:prop></d:propfind>";
}

QByteArray CollectionTagRequest()
{
    // These properties tell whether the collection has changed, by its ctag or sync token, and
    // whether the server offers a sync-collection report.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<d:propfind xmlns:d=\"DAV:\" xmlns:cs=\"http://calendarserver.org/ns/\"><d:prop><cs:getctag/><d:sync-token/>"
           "<d:supported-report-set/></d:prop></d:propfind>";
}

QByteArray SyncCollectionRequest(const QByteArray& token)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    // Declared ahead of the root element, the prefix is written there once and serves all elements
    // of the namespace.
    xml.writeNamespace(kDav, QStringLiteral("d"));
    xml.writeStartElement(kDav, QStringLiteral("sync-collection"));
    // The token is the server's own text and has to go back unchanged. An empty one gives an empty
    // element, which asks for a first, full synchronization.
    WriteTextAsRead(xml, QStringLiteral("sync-token"), token);
    xml.writeTextElement(kDav, QStringLiteral("sync-level"), QStringLiteral("1"));
    xml.writeStartElement(kDav, QStringLiteral("prop"));
    xml.writeEmptyElement(kDav, QStringLiteral("getetag"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return body;
}

QByteArray DiscoveryRequest()
{
    // One request serves each step of the search: the answer may name the user's principal, the
    // home that holds the address books, or show that the URL is an address book itself.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop><d:resourcetype/>"
           "<d:current-user-principal/><c:addressbook-home-set/></d:prop></d:propfind>";
}

QByteArray MultigetRequest(const std::vector<QByteArray>& hrefs)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeNamespace(kDav, QStringLiteral("d"));
    xml.writeNamespace(kCardDav, QStringLiteral("c"));
    xml.writeStartElement(kCardDav, QStringLiteral("addressbook-multiget"));
    xml.writeStartElement(kDav, QStringLiteral("prop"));
    xml.writeEmptyElement(kDav, QStringLiteral("getetag"));
    xml.writeEmptyElement(kCardDav, QStringLiteral("address-data"));
    xml.writeEndElement();
    // The hrefs go out in the order given, repeated ones included, and with their percent escapes
    // as they are; only what XML requires is escaped.
    for (const QByteArray& href : hrefs)
        WriteTextAsRead(xml, QStringLiteral("href"), href);
    xml.writeEndElement();
    xml.writeEndDocument();
    return body;
}
