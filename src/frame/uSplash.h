#pragma once

#include <QWidget>

class QLabel;
class TFrmFrameBarraTop;

// The splash window of the start-up: borderless, 650 x 245, centred, white; its title bar
// shows the current start-up step.
class TFrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget* parent = nullptr);
    ~TFrmSplash() override;

    TFrmFrameBarraTop* FrmFrameBarraTop1;
    QLabel* LblSistema;
    QLabel* LblNFe;
    QLabel* ImgLogo;
};

// The splash window while it exists (cleared when it is destroyed).
extern TFrmSplash* FrmSplash;

// Creates and shows the splash with "[iniciando...]".
void CriarSplash();
// Shows "[" + trimmed text + "]" on the splash and lets it repaint; nothing without a splash.
void MostrarEtapa(const QString& texto);
// Closes and frees the splash (nothing when there is none).
void FecharSplash();
