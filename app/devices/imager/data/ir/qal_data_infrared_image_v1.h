#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "devices/imager/data/ir/qal_data_infrared_area.h"
#include "devices/imager/data/ir/qal_data_infrared_item.h"
#include "devices/imager/data/ir/qal_data_infrared_sp.h"
#include "devices/imager/data/ir/qal_infrared_types.h"
#include "utils/qal_json_fwd.h"
#include "utils/qal_observable.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGui/qrgb.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QALDataImageV1;
class QObject;

// The infrared part of a second-generation record: the temperature buffer of
// the shown infrared frame, the user's spots and areas with their
// temperatures, the whole-frame area and the comparison table of 4 rows.
//
// The frame has W columns and H rows. The views show it turned a quarter turn
// (H wide, W high) and pass view coordinates: view x counts buffer rows from
// the last one backwards (row H - 1 - x), view y is the buffer column.
//
// Changes of the lists, of showGlobalMaxMin and of the table texts mark the
// owning record as modified; loading does not.
class APP_EXPORT QALDataInfraredImageV1 {
public:
    using SpPtr = std::shared_ptr<QALDataInfraredSp>;
    using AreaPtr = std::shared_ptr<QALDataInfraredArea>;
    using ItemPtr = std::shared_ptr<QALDataInfraredItem>;
    // Source name and temperature, in insertion order.
    using SourceMap = QList<QPair<QString, double>>;

    // The user may add this many spots and this many areas.
    static constexpr int maxMarks = 10;
    static constexpr int tableRows = 4;
    static const QString temperatureFileName; // "ir_temperature_data"
    static const QString listFileName;        // "ir_list_data.json"
    static const QString captureFileName;     // "ir_cut.jpg"

    QALDataInfraredImageV1();
    ~QALDataInfraredImageV1();
    QALDataInfraredImageV1(const QALDataInfraredImageV1&) = delete;
    QALDataInfraredImageV1& operator=(const QALDataInfraredImageV1&) = delete;

    // ---- owner ----
    QALDataImageV1* dataImageV1() const { return m_owner; }
    // Makes `record` the owner of the part and of its table rows: their
    // changes set its isModified.
    void setDataImageV1(QALDataImageV1* record);
    // The same with the marking given directly (an owner without a record).
    void setOwner(QALDataImageV1* record, std::function<void()> markModified);

    // ---- state ----
    // The device file has the full-frame layout.
    bool is8004 = false;
    Observable<std::vector<ItemPtr>> itemList;
    Observable<std::vector<SpPtr>> spList;
    Observable<std::vector<AreaPtr>> areaList;
    // The whole frame, named "G"; replaced by every calculateMaxMinArea.
    AreaPtr globalArea;
    Observable<bool> showGlobalMaxMin{false};
    // 0 select, 1 add a spot, 2 add an area.
    Observable<int> cursorMode{0};
    // Shows a (translated) toast; the application's toast layer by default.
    std::function<void(const QString&)> toast;

    // ---- temperature buffer ----
    // W x H + 10 floats (header, then pixels row by row); none until a frame
    // has loaded.
    const std::optional<std::vector<float>>& datUvcList() const { return m_buffer; }
    int frameWidth() const { return m_width; }
    int frameHeight() const { return m_height; }
    bool hasTemperatures() const { return m_buffer.has_value(); }
    // False (and nothing changes) unless `buffer` holds W x H + 10 values.
    bool setTemperatureFrame(std::vector<float> buffer, int width, int height);
    void unloadTemperatureFrame();

    // ---- lists and files ----
    // Empties the lists and drops the buffer (the record is being dropped).
    void clearMemory();
    QALJson toJson() const;
    // Writes toJson() compactly to `path`, replacing the file only once the
    // new one is complete. False, with the reason in `error`, on failure (also
    // for a real that is not finite).
    bool saveData(const QString& path, QString* error = nullptr);
    // Reads "ir_list_data.json". Never throws: a missing file is logged at
    // info level, any other problem at error level; what was read before an
    // error stays. True when the whole file was read.
    bool loadData(const QString& path);

    // ---- temperatures ----
    // Rebuilds globalArea from the buffer header.
    void calculateMaxMinArea();
    // Temperature at view (x, y); -infinity outside the frame or without one.
    double findTemperature(int x, int y) const;
    // Hottest and coldest pixel of the view rectangle (all edges included),
    // mapped to the frame as findTemperature maps points. On equal
    // temperatures the later pixel in row order wins.
    RectTemperature findRectTemperature(int left, int top, int right, int bottom) const;
    // Temperature sources of the comparison table.
    SourceMap sourceMap() const;
    // One more each time the spots', areas' and frame's temperatures were
    // taken anew in place (another second of a video): what shows them
    // follows it, as it follows the lists.
    Observable<int> temperatureSerial{0};
    void temperaturesRetaken() { temperatureSerial.set(temperatureSerial() + 1); }
    // A table row's rise, target minus temperature in the display unit to one
    // decimal with the unit's symbol, as the screen and the export show it;
    // empty unless both sides are a source of `sources` or a number, and
    // finite. A rise that rounds to zero reads "0.0", never "-0.0".
    static QString riseText(const SourceMap& sources, const QString& target, const QString& temperature,
                            QALScenarioIRTempUnitType unit);

    // ---- selection and editing ----
    bool checkSelected(double x, double y);
    void selectArea(const AreaPtr& area);
    void selectPoint(const SpPtr& spot);
    void addNewPoint(double x, double y, double temperature, double emissivity);
    void addNewArea(const QALInfraredRect& rect, const RectTemperature& temperatures);
    bool deleteSelected();
    void deleteMaxMinTableItems();

    // ---- loading frames of the temperature file ----
    // Where the pixels of a header-only frame are estimated from its picture:
    // here, or on the pictures' pool, the frame's header standing at once and
    // its pixels following (an outside picture may take long to decode, and
    // the window's thread never waits for it).
    enum class Estimate { here, later };
    // Each returns true when a frame is loaded. A missing data file leaves the
    // buffer as it is; any other failure is logged and leaves the part
    // without temperatures (for an estimate made later: when it fails).
    bool loadUvcCameraImageData(const QString& dataPath, const QString& imagePath, int width, int height,
                                Estimate estimate = Estimate::here);
    // The pixels of a header-only frame come from "ir_cut.jpg" beside the
    // data file: the view's capture of the current video picture.
    bool loadUvcCameraVideoData(const QString& dataPath, int width, int height, int pos = 0,
                                Estimate estimate = Estimate::here);
    bool loadUvcCameraData8004(const QString& dataPath, int width, int height, int pos = 0);
    bool loadUvcCameraData8005(const QString& dataPath, int width, int height, int pos = 0);
    // Estimates the pixels of the loaded frame from the picture's brightness.
    bool algImageTemp(const QString& imagePath, Estimate estimate = Estimate::here);
    // True while an estimate made later is under way: the frame's header
    // stands, its pixels are not there yet. Its end (the pixels in, or the
    // frame dropped on failure) is this turning false, on the part's thread;
    // a frame loaded or dropped meanwhile ends it unapplied.
    Observable<bool> estimating{false};
    static double color2y(QRgb pixel);
    static std::optional<QByteArray> readBytes(const QString& path, qint64 offset, qint64 count);

    // What loading a record does with its infrared files: picks the layout of
    // "ir_temperature_data" in `dataDir`, loads frame 0 of the video when
    // `videoPath` exists, else of the photo, then reads "ir_list_data.json".
    // Nothing here fails the record: problems are logged. The pixels of a
    // header-only frame are estimated later (see estimating).
    void loadRecordData(const QString& dataDir, const QString& photoPath, const QString& videoPath, int width,
                        int height);

private:
    void markModified();
    bool commitFrame(std::optional<std::vector<float>> buffer, int width, int height, const QString& path,
                     const QString& error);
    void clearTableReferences(const QString& name);
    void adoptItem(const ItemPtr& item);

    QALDataImageV1* m_owner = nullptr;
    std::function<void()> m_markModified;
    void estimateLater(const QString& imagePath);
    void endEstimate();

    // Loading and clearing are not edits.
    int m_derivedWrites = 0;
    std::optional<std::vector<float>> m_buffer;
    // Which frame an estimate under way is for; any other load drops it.
    int m_frameSerial = 0;
    // Holds the hand-back of an estimate under way: it goes with the part.
    std::unique_ptr<QObject> m_estimates;
    int m_width = 0;
    int m_height = 0;
    std::vector<QALSubscription> m_watchers;
};
