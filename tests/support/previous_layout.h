#pragma once

// What a previous version of the program writes: its table file's layout and the
// statements it writes with, plain SQL under the collation every version registers.

// The table file as the previous version created it: no keys, no count, no ranges,
// and the names kept unique by an index under the collation.
inline constexpr const char* kPreviousLayout =
    "CREATE TABLE contatos ("
    " Nome TEXT NOT NULL COLLATE pt, Endereco TEXT NOT NULL DEFAULT '', Bairro TEXT NOT NULL DEFAULT '',"
    " Cidade TEXT NOT NULL DEFAULT '', Estado TEXT NOT NULL DEFAULT '', CEP TEXT NOT NULL DEFAULT '',"
    " Fone TEXT NOT NULL DEFAULT '', FRamal TEXT NOT NULL DEFAULT '', Celular TEXT NOT NULL DEFAULT '',"
    " IMeio TEXT NOT NULL DEFAULT '');"
    "CREATE UNIQUE INDEX contatos_nome ON contatos (Nome COLLATE pt);"
    "CREATE TABLE quintavo_meta (chave TEXT PRIMARY KEY, valor TEXT NOT NULL);";

// The statements the previous version writes with.
inline constexpr const char* kPreviousInsert =
    "INSERT INTO contatos (Nome, Endereco, Bairro, Cidade, Estado, CEP, Fone, FRamal, Celular, IMeio)"
    " VALUES (?1, '', '', '', '', '', '', '', '', '')";
inline constexpr const char* kPreviousRename =
    "UPDATE contatos SET Nome = ?1, Endereco = '', Bairro = '', Cidade = '', Estado = '', CEP = '', Fone = '',"
    " FRamal = '', Celular = '', IMeio = '' WHERE rowid = (SELECT rowid FROM contatos WHERE Nome = ?2)";
inline constexpr const char* kPreviousDelete =
    "DELETE FROM contatos WHERE rowid = (SELECT rowid FROM contatos WHERE Nome = ?1)";

// The sync's tables as a version that kept no layout version made them, on its first sync.
inline constexpr const char* kUnversionedSyncTables =
    "CREATE TABLE IF NOT EXISTS sincronia_vinculos (identidade TEXT PRIMARY KEY, href TEXT NOT NULL UNIQUE,"
    " uid TEXT NOT NULL, etag TEXT NOT NULL, cartao BLOB NOT NULL, pendente INTEGER NOT NULL,"
    " Nome TEXT NOT NULL, Endereco TEXT NOT NULL, Bairro TEXT NOT NULL, Cidade TEXT NOT NULL, Estado TEXT NOT NULL,"
    " CEP TEXT NOT NULL, Fone TEXT NOT NULL, FRamal TEXT NOT NULL, Celular TEXT NOT NULL, IMeio TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS sincronia_estado (chave TEXT PRIMARY KEY, valor TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS sincronia_listagem (href TEXT PRIMARY KEY, etag TEXT NOT NULL, cartao BLOB NOT NULL);";
