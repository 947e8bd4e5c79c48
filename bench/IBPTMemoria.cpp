// Peak memory of reading a large IBPT table file, run under `/usr/bin/time -v`:
//   bench_ibpt_memoria gerar ARQUIVO LINHAS   writes a table of LINHAS lines
//   bench_ibpt_memoria ler ARQUIVO            reads it line by line, keeping nothing
//   bench_ibpt_memoria abrir ARQUIVO          reads it into the table's item list

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "CrvIBPTax.h"
#include "TextCodec.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3)
        return 2;
    const QString modo = a[1];
    const QString arquivo = a[2];
    if (modo == QLatin1String("gerar")) {
        QFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio;vigenciafim;chave;"
                "versao;fonte\r\n");
        const int linhas = a.value(3).toInt();
        for (int i = 0; i < linhas; ++i)
            f.write(ParaWin1252(QStringLiteral("%1;;0;\"Mercadoria de código %2 com descrição longa\";4,20;13,45;18,00;0,00;"
                                               "01/01/2025;31/03/2025;9AB1C2;25.1.A;IBPT/empresometro.com.br\r\n")
                                    .arg(10000000 + i)
                                    .arg(i)));
        return 0;
    }
    TCrvIBPTax t;
    int itens = 0;
    if (modo == QLatin1String("ler"))
        itens = t.LerArquivo(arquivo, [](const TCrvIBPTaxRegistro&) {});
    else {
        t.AbrirTabela(arquivo);
        itens = t.Itens.Count();
    }
    std::printf("%d itens\n", itens);
    return 0;
}
