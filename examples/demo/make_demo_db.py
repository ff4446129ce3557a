#!/usr/bin/env python3
"""Builds the demo company's SQLite database: 1000 customers with Portuguese
names and addresses, and a year of sales documents. Deterministic: the same
file every time. Usage: make_demo_db.py <schema.sql> <output.db>"""
import os
import random
import sqlite3
import sys

FIRST = ["Ana", "João", "Maria", "José", "Francisco", "Beatriz", "Inês", "Tomás", "Mariana",
         "Rodrigo", "Leonor", "Gonçalo", "Carolina", "Diogo", "Matilde", "Afonso", "Sofia",
         "Duarte", "Constança", "Martim", "Luísa", "Sebastião", "Margarida", "Simão", "Teresa",
         "Vasco", "Joana", "Nuno", "Conceição", "Rui"]
LAST = ["Silva", "Santos", "Ferreira", "Pereira", "Oliveira", "Costa", "Rodrigues", "Martins",
        "Jesus", "Sousa", "Fernandes", "Gonçalves", "Gomes", "Lopes", "Marques", "Alves",
        "Almeida", "Ribeiro", "Pinto", "Carvalho", "Teixeira", "Moreira", "Correia", "Mendes",
        "Nunes", "Soares", "Vieira", "Monteiro", "Cardoso", "Rocha", "Brandão", "Simões"]
COMPANY = ["Comércio", "Distribuição", "Têxteis", "Cerâmicas", "Vinhos", "Conservas",
           "Construções", "Transportes", "Informática", "Mobiliário", "Padaria", "Farmácia"]
FORMS = ["Lda.", "S.A.", "Unipessoal Lda."]
STREETS = ["Rua de São João", "Avenida da Liberdade", "Rua do Comércio", "Largo da Sé",
           "Rua Conceição Fernandes", "Travessa das Flores", "Rua 25 de Abril",
           "Avenida dos Aliados", "Rua Dom Afonso Henriques", "Praceta Luís de Camões",
           "Rua da Prata", "Estrada Nacional 1", "Rua Almirante Reis", "Calçada do Combro"]
CITIES = [("1100", "Lisboa"), ("4000", "Porto"), ("3000", "Coimbra"), ("4700", "Braga"),
          ("8000", "Faro"), ("7000", "Évora"), ("3800", "Aveiro"), ("2400", "Leiria"),
          ("6000", "Castelo Branco"), ("5000", "Vila Real"), ("9000", "Funchal"),
          ("9500", "Ponta Delgada"), ("2900", "Setúbal"), ("4900", "Viana do Castelo"),
          ("3500", "Viseu"), ("6300", "Guarda")]
ITEMS = [("A001", "Caixa de cartão", 1.25), ("A002", "Fita adesiva", 2.40),
         ("B010", "Papel A4 (resma)", 4.99), ("B020", "Envelope C5", 0.12),
         ("C100", "Etiqueta térmica 100x50", 0.05), ("C200", "Rolo de etiquetas", 18.50),
         ("D300", "Tinteiro preto", 32.00), ("E400", "Agrafador", 7.80)]


def main():
    schema, output = sys.argv[1], sys.argv[2]
    rnd = random.Random(2024)
    tmp = output + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    with open(schema, encoding="utf-8") as f:
        db.executescript(f.read())
    customers = []
    for n in range(1, 1001):
        code = "C%04d" % n
        if n % 4 == 0:
            name = "%s %s %s" % (rnd.choice(COMPANY), rnd.choice(LAST), rnd.choice(FORMS))
        else:
            name = "%s %s %s" % (rnd.choice(FIRST), rnd.choice(LAST), rnd.choice(LAST))
        street = "%s, %d" % (rnd.choice(STREETS), rnd.randint(1, 250))
        if n % 5 == 0:
            street += ", %dº %s" % (rnd.randint(1, 9), rnd.choice("ABCDE"))
        prefix, city = rnd.choice(CITIES)
        postal = "%s-%03d" % (prefix, rnd.randint(1, 999))
        country = "Portugal" if n % 50 else "Espanha"
        customers.append((code, name, street, postal, city, country))
    # One customer whose name holds a quote, for the quoting tests.
    customers[41] = ("C0042", "Manuel D'Oliveira & Filhos, Lda.", "Rua da Junqueira, 42",
                     "1300-343", "Lisboa", "Portugal")
    db.executemany("INSERT INTO Clientes VALUES (?,?,?,?,?,?)", customers)
    number = 0
    for month in range(1, 13):
        for _ in range(40):
            number += 1
            doc = "FA 2024/%d" % number
            day = rnd.randint(1, 28)
            customer = rnd.choice(customers)[0]
            lines = []
            for line in range(1, rnd.randint(2, 5)):
                code, desc, price = rnd.choice(ITEMS)
                qty = rnd.randint(1, 20)
                lines.append((doc, line, code, desc, qty, price))
            total = round(sum(q * p for (_, _, _, _, q, p) in lines), 2)
            db.execute("INSERT INTO Vendas VALUES (?,?,?,?,?)",
                       (doc, "2024-%02d-%02d" % (month, day), customer, total,
                        1 if number % 97 == 0 else 0))
            db.executemany("INSERT INTO LinhasVendas VALUES (?,?,?,?,?,?)", lines)
    # Three invoices of December 2023 with many lines, for the invoice batch
    # (Faturas.rpt): a document of several pages numbers and carries its own.
    # A generator of their own leaves the year 2024 as it was, and dated
    # before it they are nobody's newest document.
    more = random.Random(2023)
    for number, (customer, count) in enumerate((("C0042", 60), ("C0007", 5), ("C0885", 100)), start=1):
        doc = "FT 2023/%d" % number
        lines = []
        for line in range(1, count + 1):
            code, desc, price = more.choice(ITEMS)
            lines.append((doc, line, code, desc, more.randint(1, 20), price))
        total = round(sum(q * p for (_, _, _, _, q, p) in lines), 2)
        db.execute("INSERT INTO Vendas VALUES (?,?,?,?,?)", (doc, "2023-12-%02d" % (number * 7), customer, total, 0))
        db.executemany("INSERT INTO LinhasVendas VALUES (?,?,?,?,?,?)", lines)
    db.commit()
    db.close()
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
