#pragma once

#include "app/app_export.h"
#include "pages/workpage/report/card/qal_atlas_choice.h"
#include "utils/widget/qal_tap_control.h"

#include <QWidget>

#include <functional>
#include <memory>

class QALElevatedButton;

// A tile of the chart chooser: a picture, the title below and a check box;
// a disabled tile shows a grey picture and takes no taps. The title is
// shown as given (already translated).
class APP_EXPORT QALAtlasChooseCardBox : public QALTapControl<QWidget> {
    Q_OBJECT
public:
    QALAtlasChooseCardBox(int width, const QString& title, const QString& picture, bool isAsset, bool ticked,
                          bool enabled, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    void setTicked(bool ticked);
    bool ticked() const { return m_ticked; }
    bool isTileEnabled() const { return m_enabled; }
    bool covered() const { return m_ticked || (m_enabled && m_hover); }
    // The source title in the running language, with its fixed suffix.
    QString title() const;
    void setTitleSuffix(const QString& suffix) { m_titleSuffix = suffix; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_title;
    QString m_titleSuffix;
    QString m_picture;
    bool m_isAsset;
    bool m_ticked;
    bool m_enabled;
    bool m_hover = false;
    std::function<void(bool)> m_onChanged;
    QImage m_photo;
};

// The chart chooser: four chart tiles over the photo places, at most three
// ticked; "确定" writes the choice into the record, "取消" leaves it.
class APP_EXPORT QALNewAtlasPageBase : public QWidget {
    Q_OBJECT
public:
    const QALAtlasChooserModel& model() const { return m_model; }
    QList<QALAtlasChooseCardBox*> tiles() const { return m_tiles; }
    QALElevatedButton* cancelButton() const { return m_cancel; }
    QALElevatedButton* confirmButton() const { return m_confirm; }

protected:
    QALNewAtlasPageBase(int height, int width, std::function<void()> onClose,
                        std::unique_ptr<QALAtlasRecord> record, QWidget* parent);

private:
    std::unique_ptr<QALAtlasRecord> m_record;
    QALAtlasChooserModel m_model;
    QList<QALAtlasChooseCardBox*> m_tiles;
    QALElevatedButton* m_cancel;
    QALElevatedButton* m_confirm;
};

class APP_EXPORT QALNewAtlasPage : public QALNewAtlasPageBase {
    Q_OBJECT
public:
    QALNewAtlasPage(int height, int width, std::function<void()> onClose, QALDataImageV1& record,
                    QWidget* parent = nullptr);
};

class APP_EXPORT QALNewAtlasPageV0 : public QALNewAtlasPageBase {
    Q_OBJECT
public:
    QALNewAtlasPageV0(int height, int width, std::function<void()> onClose, QALDataImageV0& record,
                      QWidget* parent = nullptr);
};
