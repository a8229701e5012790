#pragma once

// The energy-map renderer: turns one stored frame into the coloured acoustic
// picture (3 bytes per pixel, blue, green, red; all zero where uncoloured),
// with a dynamic range below the maximum, a palette, an optional elliptic
// radius with its own outside colouring, and a multiple-cursor mode that
// redraws the map as smooth bumps at the strongest peaks. A render writes the
// extremes it found back into the frame, and the peaks when it had none.

#include "QALDoaHandle/qal_doa_handle_export.h"
#include "QALDoaHandle/qalengmapresult.h"

#include <QALDoa5/qalmat.h>

// 1 iron, 2 grey, every other value the rainbow palette.
enum DOA_PALLET_ID : int { DOA_PALLET_RAINBOW = 0, DOA_PALLET_IRON = 1, DOA_PALLET_GREY = 2 };

class QALOFFLineDoaObjectPrivate;

class QALDOAHANDLE_EXPORT QALOFFLineDoaObject {
public:
    QALOFFLineDoaObject();
    ~QALOFFLineDoaObject();
    QALOFFLineDoaObject(const QALOFFLineDoaObject&) = delete;
    QALOFFLineDoaObject& operator=(const QALOFFLineDoaObject&) = delete;

    // Sizes of 0 or less keep their value; makes the picture buffers and masks
    // (a second call replaces them) and starts the library's log. Returns 1.
    int init(int mapRows, int mapCols, int pictureWidth, int pictureHeight);

    void setDynamic(float dB);
    float getDynamic() const;
    void setMinPreSdLever(float level);
    float getMinPreSdLever() const;
    // Radius in pixels of a refWidth x refHeight image; 0 or less removes it.
    // The same radius again changes nothing.
    void setRadius(float radius, int refWidth, int refHeight);
    float getRadius() const;
    void setPalletId(DOA_PALLET_ID id);
    DOA_PALLET_ID getPalletId() const;
    void setCursorNum(int n);
    int getCursorNum() const;
    void setMultCursorEnable(bool on);
    bool getMultCursorEnable() const;
    void setIsImagerOutSideRadiusShow(bool on);
    bool getIsImagerOutSideRadiusShow() const;
    // A changed zoom re-applies the radius at the new scale.
    void setImageScale(float scale);
    float getImageScale() const;

    // Renders frame into picture (pictureHeight rows of 3 x pictureWidth bytes);
    // a picture of another size is left untouched.
    void updateImagerRGB(EngMapResult* frame, mat1d_uint8* picture);

    static void matcopy(mat2d_fp32* from, mat2d_fp32* to);

private:
    QALOFFLineDoaObjectPrivate* d;
};
