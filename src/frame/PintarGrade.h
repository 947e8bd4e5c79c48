#pragma once

// The shared grid cell painter: black on white, the selected row white on blue
// (red 0x3E, green 0x9E, blue 0xFF).

#include <QStyledItemDelegate>

class QAbstractItemView;

constexpr QRgb CorLinhaSelecionada = 0xFF3E9EFF; // colour value 16752190 in blue-green-red packing

// Sets one cell's colours before the grid draws it in its default way.
void PintarGrade(QStyleOptionViewItem& opcao, const QModelIndex& indice);

// A delegate that paints every cell through PintarGrade.
class TPintarGradeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Makes a grid paint its cells with PintarGrade.
void AplicarPintarGrade(QAbstractItemView* grade);
