/*
 * Gives failures a Portuguese text: StoreError carries a whole message, and SystemErrorText
 * supplies the reason that callers put after a colon or in place of a %2. The reasons therefore
 * begin in lower case and have no full stop. The number comes from the caller, which has to save
 * errno before any clean-up that may change it.
 */
#include "store_error.h"

#include <cerrno>

// what() yields the same text in UTF-8, for handlers that know only std::exception.
StoreError::StoreError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}

QString SystemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("o arquivo ou a pasta não existe");
    case EACCES:
    case EPERM:
        return QStringLiteral("permissão negada");
    case ENOSPC:
    // A used-up quota is told as a full disk, even when the disk itself has room.
    case EDQUOT:
        return QStringLiteral("o disco está cheio");
    case EROFS:
        return QStringLiteral("o disco só permite leitura");
    case EISDIR:
        return QStringLiteral("o nome é de uma pasta, não de um arquivo");
    case ENOTDIR:
        return QStringLiteral("uma parte do caminho não é uma pasta");
    case ENAMETOOLONG:
        return QStringLiteral("o nome do arquivo é longo demais");
    case ELOOP:
        return QStringLiteral("o caminho dá voltas em atalhos");
    case EEXIST:
        return QStringLiteral("o arquivo já existe");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("há arquivos abertos demais");
    case ENOMEM:
        return QStringLiteral("falta memória");
    case EFBIG:
        return QStringLiteral("o arquivo é grande demais");
    case EPIPE:
        return QStringLiteral("o destino da saída foi fechado");
    case EIO:
        return QStringLiteral("erro de leitura ou gravação no disco");
    case EBADF:
        return QStringLiteral("o arquivo está fechado");
    case EINVAL:
        return QStringLiteral("o sistema recusou a operação neste arquivo");
    case ESPIPE:
        return QStringLiteral("o arquivo é um canal, que só se lê do começo ao fim");
    case EINTR:
        return QStringLiteral("a operação foi interrompida");
    // EWOULDBLOCK has the same value on Linux, so a case for it would be a duplicate label.
    case EAGAIN:
        return QStringLiteral("o arquivo não está pronto; tente de novo");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("o dispositivo não existe ou não está pronto");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("o arquivo está em uso");
    case EOVERFLOW:
        return QStringLiteral("o arquivo é grande demais para o sistema");
    case ETIMEDOUT:
        return QStringLiteral("o tempo de espera se esgotou");
    default:
        // A number without a case stays in the message: 33 gives "erro do sistema número 33".
        return QStringLiteral("erro do sistema número %1").arg(error);
    }
}
