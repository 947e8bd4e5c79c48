#include "DialogoArquivo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "ComportamentoTelas.h"
#include "DialogService.h"

namespace {

QString Escolhido(QFileDialog& d)
{
    const QStringList arquivos = d.selectedFiles();
    return arquivos.isEmpty() ? QString() : arquivos.first();
}

} // namespace

void TraduzirDialogoArquivo(QFileDialog& dialogo)
{
    // the widget dialog: a native one would take the desktop's language, not the program's
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    const bool pasta = dialogo.fileMode() == QFileDialog::Directory;
    const bool salvar = dialogo.acceptMode() == QFileDialog::AcceptSave;
    dialogo.setLabelText(QFileDialog::LookIn, QStringLiteral("Examinar:"));
    dialogo.setLabelText(QFileDialog::FileName, pasta ? QStringLiteral("Pasta:") : QStringLiteral("Nome do arquivo:"));
    dialogo.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialogo.setLabelText(QFileDialog::Accept, pasta    ? QStringLiteral("Selecionar")
                                              : salvar ? QStringLiteral("Salvar")
                                                       : QStringLiteral("Abrir"));
    dialogo.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    const std::pair<const char*, const char*> dicas[] = {
        {"backButton", "Voltar"},           {"forwardButton", "Avançar"},
        {"toParentButton", "Pasta acima"},  {"newFolderButton", "Criar nova pasta"},
        {"listModeButton", "Lista"},        {"detailModeButton", "Detalhes"},
    };
    for (const auto& [nome, dica] : dicas)
        if (auto* b = dialogo.findChild<QAbstractButton*>(QString::fromLatin1(nome))) {
            b->setToolTip(QString::fromUtf8(dica));
            b->setMinimumSize(b->minimumSizeHint()); // the toolkit's fixed size clips the icon
        }
    // a long folder path would widen the dialog past its own layout: the combo shows its end elided
    if (auto* examinar = dialogo.findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
        examinar->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        examinar->setMinimumContentsLength(20);
        // a hard minimum: the dialog's layout may otherwise squeeze it below what its icon and text need
        examinar->setMinimumWidth(examinar->minimumSizeHint().width());
    }
    // the list shows no column titles and the side bar only folders, both of which would read in English
    dialogo.setViewMode(QFileDialog::List);
    dialogo.setSidebarUrls({QUrl::fromLocalFile(QDir::homePath())});
    // the size the toolkit gave it before these captions and widths may be short of what they need
    dialogo.resize(dialogo.size().expandedTo(dialogo.minimumSizeHint()));
}

QString AbrirArquivo(QWidget* dono, const QString& titulo, const QString& filtro, const QString& pasta)
{
    QFileDialog d(dono, titulo, PastaDialogoArquivo(pasta), filtro);
    d.setFileMode(QFileDialog::ExistingFile);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    TraduzirDialogoArquivo(d);
    return d.exec() == QDialog::Accepted ? Escolhido(d) : QString();
}

QString SalvarArquivo(QWidget* dono, const QString& titulo, const QString& proposto, const QString& filtro,
                      const QString& sufixo)
{
    QFileDialog d(dono, titulo, PastaDialogoArquivo(proposto), filtro);
    d.setFileMode(QFileDialog::AnyFile);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(sufixo);
    // the toolkit's own question would read in English
    d.setOption(QFileDialog::DontConfirmOverwrite);
    TraduzirDialogoArquivo(d);
    while (d.exec() == QDialog::Accepted) {
        const QString arquivo = Escolhido(d);
        if (arquivo.isEmpty())
            return {};
        if (!QFileInfo::exists(arquivo) ||
            TDialogService::Perguntar(titulo.isEmpty() ? QStringLiteral("Salvar") : titulo,
                                      QStringLiteral("O arquivo %1 já existe.\nDeseja substituí-lo?")
                                          .arg(QFileInfo(arquivo).fileName()),
                                      dono))
            return arquivo;
        d.selectFile(arquivo);
    }
    return {};
}

QString EscolherPasta(QWidget* dono, const QString& titulo, const QString& pasta)
{
    QFileDialog d(dono, titulo, PastaDialogoArquivo(pasta));
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly);
    TraduzirDialogoArquivo(d);
    return d.exec() == QDialog::Accepted ? Escolhido(d) : QString();
}
