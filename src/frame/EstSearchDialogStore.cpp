/*
 * Reads and writes a lookup edit's last search and user-made presets through QSettings. The key
 * path becomes a settings group holding StoreVersion, a count and numbered values; presets sit one
 * level lower, with a subgroup for each preset. Both readers enter through AbrirGrupoGravado,
 * which turns down a group of another version before any line is read. Both writers clear the old
 * values first, then write with the same names and numbering the readers use. Nothing is kept
 * between calls: each opens its own QSettings.
 */
#include "EstSearchDialogStore.h"

namespace {

// Suffix of the numbered names, padded to two digits: 1 gives "01", 12 gives "12", 100 gives
// "100". Readers and writers must share it, or stored lines are not found again.
QString Num(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Inside the current group: a 32-bit integer, or nullopt when absent.
std::optional<int> LerInteiro(QSettings& s, const QString& nome, bool obrigatorio)
{
    // With obrigatorio, a missing or non-numeric value raises the exception, so those callers may
    // dereference the result directly; without it, both cases give nullopt.
    if (!s.contains(nome)) {
        if (obrigatorio)
            throw EEstSearchDialogException(
                QStringLiteral("Tipo de dado inválido para '%1'").arg(nome));
        return std::nullopt;
    }
    bool ok = false;
    // Going through text accepts a number stored either as an integer or as a string.
    const int v = s.value(nome).toString().trimmed().toInt(&ok);
    if (!ok) {
        if (obrigatorio)
            throw EEstSearchDialogException(
                QStringLiteral("Tipo de dado inválido para '%1'").arg(nome));
        return std::nullopt;
    }
    return v;
}

// An absent "StoreVersion" counts as equal.
bool VersaoConfere(QSettings& s, int storeVersion)
{
    if (!s.contains(QStringLiteral("StoreVersion")))
        return true;
    bool ok = false;
    const int v = s.value(QStringLiteral("StoreVersion")).toString().toInt(&ok);
    return ok && v == storeVersion;
}

// Walks the path one level at a time, because childGroups lists only the direct children of the
// open group. Groups opened on the way are closed again, so the caller's position is unchanged
// whatever the answer.
bool GrupoExiste(QSettings& s, const QString& grupo)
{
    const QStringList partes = grupo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int abertos = 0;
    bool existe = true;
    for (const QString& p : partes) {
        if (!s.childGroups().contains(p)) {
            existe = false;
            break;
        }
        s.beginGroup(p);
        ++abertos;
    }
    while (abertos-- > 0)
        s.endGroup();
    return existe;
}

// Enters a stored group of the right version and reads its count; nullopt when
// the group, its version or its count is missing.
std::optional<int> AbrirGrupoGravado(QSettings& s, const QString& grupo, int storeVersion, const QString& chaveTotal)
{
    if (!GrupoExiste(s, grupo))
        return std::nullopt;
    // The group stays open on return: the callers go on reading relative to it and drop the
    // QSettings object afterwards instead of calling endGroup.
    s.beginGroup(grupo);
    if (!VersaoConfere(s, storeVersion))
        return std::nullopt;
    return LerInteiro(s, chaveTotal, false);
}

} // namespace

std::unique_ptr<QSettings> RegistroUsuario()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
        QStringLiteral("Caravo"), QStringLiteral("RegistroUsuario"));
}

// Empty parts are dropped, so leading, trailing and doubled separators do no harm: "\A\\B\" gives
// "A/B".
QString GrupoRegistro(const QString& caminho)
{
    QString g = caminho;
    g.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return g.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

bool LerUltimaPesquisa(const QString& caminho, int storeVersion, QVector<TStoredSearchLine>& linhas)
{
    // Cleared before anything can fail, so a false result leaves an empty list rather than old
    // lines.
    linhas.clear();
    auto s = RegistroUsuario();
    const auto total = AbrirGrupoGravado(*s, GrupoRegistro(caminho), storeVersion, QStringLiteral("CriteriaCount"));
    if (!total)
        return false;
    const int n = std::max(1, *total);
    for (int i = 1; i <= n; ++i) {
        TStoredSearchLine l;
        // Damaged numbers are tolerated here and become -1, unlike in LerPresets, where they raise
        // an exception.
        l.Field = LerInteiro(*s, QStringLiteral("Field") + Num(i), false).value_or(-1);
        l.Comparison = LerInteiro(*s, QStringLiteral("Comparison") + Num(i), false).value_or(-1);
        const QString chaveValor = QStringLiteral("Value") + Num(i);
        l.HasValue = s->contains(chaveValor);
        l.Value = s->value(chaveValor).toString();
        const auto op = LerInteiro(*s, QStringLiteral("Operator") + Num(i), false);
        // The writer stores no operator for the last line, so HasOperator tells an absent one from
        // a stored -1.
        l.HasOperator = op.has_value();
        l.Operator = op.value_or(-1);
        linhas.append(l);
    }
    return true;
}

void GravarUltimaPesquisa(const QString& caminho, int storeVersion,
    const QVector<TStoredSearchLine>& linhas, bool comValores)
{
    auto s = RegistroUsuario();
    s->beginGroup(GrupoRegistro(caminho));
    // Without this, values of an earlier, longer search would remain, as would old Value entries
    // when comValores is now false. childKeys returns its own list, so removing during the loop is
    // fine.
    for (const QString& k : s->childKeys())
        s->remove(k);
    s->setValue(QStringLiteral("StoreVersion"), storeVersion);
    s->setValue(QStringLiteral("CriteriaCount"), int(linhas.size()));
    for (int i = 0; i < linhas.size(); ++i) {
        const QString nn = Num(i + 1);
        s->setValue(QStringLiteral("Field") + nn, linhas[i].Field);
        s->setValue(QStringLiteral("Comparison") + nn, linhas[i].Comparison);
        if (comValores)
            s->setValue(QStringLiteral("Value") + nn, linhas[i].Value);
        // An operator joins a line to the next one: three lines store Operator01 and Operator02.
        if (i < linhas.size() - 1)
            s->setValue(QStringLiteral("Operator") + nn, linhas[i].Operator);
    }
    s->endGroup();
    s->sync();
}

bool LerPresets(const QString& caminho, int storeVersion, TEstSearchPresetList& lista)
{
    auto s = RegistroUsuario();
    const auto total = AbrirGrupoGravado(*s, GrupoRegistro(caminho) + QStringLiteral("/Presets"), storeVersion,
                                         QStringLiteral("PresetCount"));
    if (!total)
        return false;
    // Presets are appended to what lista already holds. If a later preset raises an exception,
    // those read before it stay in the list.
    for (int n = 1; n <= *total; ++n) {
        const QString sub = QStringLiteral("Preset") + Num(n);
        // A gap in the numbering is skipped, not treated as an error.
        if (!s->childGroups().contains(sub))
            continue;
        s->beginGroup(sub);
        const QString nome = s->value(QStringLiteral("Name")).toString();
        const int atalho = *LerInteiro(*s, QStringLiteral("Shortcut"), true);
        const int qtd = *LerInteiro(*s, QStringLiteral("CriteriaCount"), true);
        TEstSearchPresetCriteria criterios;
        for (int i = 1; i <= qtd; ++i) {
            const QString nn = Num(i);
            const QString campo = s->value(QStringLiteral("Field") + nn).toString();
            const int comp = *LerInteiro(*s, QStringLiteral("Comparison") + nn, true);
            const QString valor = s->value(QStringLiteral("Value") + nn).toString();
            // Read for the last criterion too, since GravarPresets writes an operator for every
            // criterion.
            const int op = *LerInteiro(*s, QStringLiteral("Operator") + nn, true);
            // Must come before the casts below, so that no number outside the enumerations becomes
            // a comparison or an operator.
            if (comp < 0 || comp >= SearchComparisonCount || op < soAnd || op > soOrAll)
                throw EEstSearchDialogException(
                    QStringLiteral("Tipo de dado inválido para '%1'").arg(sub));
            criterios.Add(campo, TSearchComparison(comp), valor, TSearchOperator(op));
        }
        // Back to the Presets group, where the next turn looks for its subgroup.
        s->endGroup();
        lista.Add(nome, atalho, criterios).Custom = true;
    }
    return true;
}

void GravarPresets(const QString& caminho, int storeVersion, const TEstSearchPresetList& lista)
{
    auto s = RegistroUsuario();
    // The whole group is emptied before writing, so a preset removed from the list also disappears
    // from the settings.
    s->beginGroup(GrupoRegistro(caminho) + QStringLiteral("/Presets"));
    s->remove(QString()); // every value and every subgroup
    s->setValue(QStringLiteral("StoreVersion"), storeVersion);
    int escritos = 0;
    for (int i = 0; i < lista.Count(); ++i) {
        const TEstSearchPresetItem& p = lista.Items(i);
        if (!p.Custom)
            continue;
        // Counts only the presets written, not list positions: with a built-in preset first and
        // two custom ones after it, the names are Preset01 and Preset02.
        ++escritos;
        s->beginGroup(QStringLiteral("Preset") + Num(escritos));
        s->setValue(QStringLiteral("Name"), p.Name);
        s->setValue(QStringLiteral("Shortcut"), p.ShortCut);
        s->setValue(QStringLiteral("CriteriaCount"), p.Criteria.Count());
        for (int c = 0; c < p.Criteria.Count(); ++c) {
            const TEstSearchDialogCriterium& k = p.Criteria.Items(c);
            const QString nn = Num(c + 1);
            s->setValue(QStringLiteral("Field") + nn, k.FieldName);
            s->setValue(QStringLiteral("Comparison") + nn, int(k.Comparison));
            s->setValue(QStringLiteral("Value") + nn, k.Value);
            s->setValue(QStringLiteral("Operator") + nn, int(k.Operator));
        }
        s->endGroup();
    }
    // Written at the end because the number of custom presets is known only after the loop;
    // LerPresets uses it as its upper limit.
    s->setValue(QStringLiteral("PresetCount"), escritos);
    s->endGroup();
    s->sync();
}
