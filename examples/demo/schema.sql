-- Demo company database (SQLite). The host's demo setup fills it; the
-- report templates in this folder read these tables.
CREATE TABLE IF NOT EXISTS Clientes (
  Cliente      TEXT PRIMARY KEY,   -- customer code
  Nome         TEXT NOT NULL,
  Morada       TEXT,
  CodigoPostal TEXT,
  Localidade   TEXT,
  Pais         TEXT
);

-- Sales documents: one row per document, its lines in LinhasVendas.
CREATE TABLE IF NOT EXISTS Vendas (
  Documento TEXT PRIMARY KEY,      -- e.g. 'FA 2024/1'
  Data      DATE NOT NULL,         -- ISO text, yyyy-mm-dd
  Cliente   TEXT NOT NULL REFERENCES Clientes(Cliente),
  Total     REAL NOT NULL DEFAULT 0,
  Anulado   INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS LinhasVendas (
  Documento  TEXT NOT NULL REFERENCES Vendas(Documento),
  Linha      INTEGER NOT NULL,
  Artigo     TEXT NOT NULL,
  Descricao  TEXT,
  Quantidade REAL NOT NULL DEFAULT 0,
  Preco      REAL NOT NULL DEFAULT 0,
  PRIMARY KEY (Documento, Linha)
);

CREATE INDEX IF NOT EXISTS Vendas_Cliente ON Vendas(Cliente);
CREATE INDEX IF NOT EXISTS Vendas_Data ON Vendas(Data);
