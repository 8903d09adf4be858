#pragma once
// A drop-down list that shows a long entry with its middle left out, so that its start and its
// end (a board's make and its serial number, a virtual port's folder and name) both stay in
// view; the whole entry is the tooltip, and the open list is as wide as its longest entry.

#include <QComboBox>

class ElidedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ElidedComboBox(QWidget* parent = nullptr);

    // The current entry as drawn in the closed box.
    QString shownText() const;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRect textRect() const;
};
