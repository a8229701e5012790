#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_tap_control.h"

#include <QWidget>

#include <functional>
#include <memory>

class QALDataListCentre;
class QALText;

// A tile of the import picker: an icon and a label over a dashed field.
class APP_EXPORT QALDataInputCard : public QALTapControl<QWidget> {
    Q_OBJECT
public:
    QALDataInputCard(const QString& label, const QString& icon, std::function<void()> onTap,
                     QWidget* parent = nullptr);

    QString label() const { return m_label; }
    bool isHovered() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_label;
    QString m_icon;
    std::function<void()> m_onTap;
    bool m_hover = false;
};

// The import picker: a network tile and a local tile.
class APP_EXPORT QALFileImportPickerDialog : public QWidget {
    Q_OBJECT
public:
    QALFileImportPickerDialog(int width, int height, std::function<void()> close, QWidget* parent = nullptr)
        : QALFileImportPickerDialog(false, width, height, std::move(close), parent)
    {
    }

    // Opens the picker of the generation in its modal window.
    static void open(bool firstGeneration);
    static const QString groupKey; // "QALDataInputSelectDialog"
    static const QString networkGroupKey; // "QALImportDataFromNetwork"

    // The network windows belong to the device access screens; until those
    // register here, the tiles log what they would open. The argument
    // tells the generation; the opener shows its window under
    // networkGroupKey.
    static void setNetworkWindowOpener(std::function<void(bool firstGeneration)> opener);

    QALDataInputCard* networkTile() const { return m_network; }
    QALDataInputCard* localTile() const { return m_local; }

    // Second generation.
    void importFromLocalFile();
    void importFromNetwork();
    // First generation.
    void setNetwork();

protected:
    QALFileImportPickerDialog(bool firstGeneration, int width, int height, std::function<void()> close,
                              QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    static void openNetworkWindow(bool firstGeneration);

    std::shared_ptr<QALDataListCentre> m_centre;
    std::function<void()> m_close;
    QALDataInputCard* m_network = nullptr;
    QALDataInputCard* m_local = nullptr;
};
