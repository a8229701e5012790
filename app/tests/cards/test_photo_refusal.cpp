// A photo the picture reader refuses is not a silent dark rectangle: the
// card says, in the user's language, that it could not be read and why.

#include "cards_fixture.h"

#include "pages/workpage/report/card/qal_acoustics_imager_card.h"
#include "utils/qal_language.h"

#include "testsupport/picture_craft.h"
#include "testsupport/qt_wait.h"

#include <QImage>
#include <QScopeGuard>

using namespace cards_test;

namespace {

// A small valid JPEG, used as it is by the readable case and as raw material for the damaged ones,
// so each of those differs from a good file by one change.
QByteArray plainJpeg()
{
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(qRgb(30, 90, 150));
    return craft::encoded(image, "JPG");
}

// A grey PNG whose image data inflates past what its rows need.
QByteArray surplusPng()
{
    const int w = 64, h = 36;
    // By PNG's layout a grey row takes one filter byte and 64 pixels, so 36 rows need 2340 bytes.
    // The stream gets 4096 zeros on top while the announced size stays 64 by 36.
    return craft::png(w, h, 8, 0, false, {}, craft::zlib(QByteArray(int(craft::pngRawBytes(w, h, 8, false)) + 4096, '\0')));
}

} // namespace

TEST(PhotoRefusal, TheCardSaysWhyInTheUsersLanguage)
{
    QALLanguages::installTranslations();
    // The locale applies to the whole process. The guard sets Chinese again even when an ASSERT
    // leaves the test early.
    const auto restore = qScopeGuard([] { QALLanguages::applyLocale({"zh", "CN"}); });
    const struct {
        const char* name;
        QByteArray bytes; // empty: no photo file
        QALLanguageType language;
        QString shown;
    } cases[] = {
        {"too large", craft::announcing(plainJpeg(), 16000, 16000), QALLanguageType::englishUS,
         "The photo could not be read: too large"},
        {"too large, German", craft::announcing(plainJpeg(), 16000, 16000), QALLanguageType::german,
         "Das Foto konnte nicht gelesen werden: zu groß"},
        {"surplus data", surplusPng(), QALLanguageType::englishUS,
         "The photo could not be read: more data than its size needs"},
        {"padded scan data", craft::scanPadded(plainJpeg(), 1 << 20), QALLanguageType::englishUS,
         "The photo could not be read: more data than its size needs"},
        {"tables past the decoder's slots", craft::repeating(plainJpeg(), craft::firstSegment(plainJpeg(), 0xDB), 100),
         QALLanguageType::englishUS, "The photo could not be read: more data than its size needs"},
        {"missing", {}, QALLanguageType::englishUS, "The photo could not be read: the file is missing"},
        {"not a picture", "GIF89a....", QALLanguageType::englishUS,
         "The photo could not be read: damaged or in an unsupported format"},
        {"readable", plainJpeg(), QALLanguageType::englishUS, ""},
    };
    // Each case has its own folder and record, so the missing case can't find a photo left by the
    // one before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto record = recordV1(dir, QALScenarioSceneModeType::base, QALDataFileType::image);
        if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(testsupport::writeFile(record->getCameraPhoto(), c.bytes));
        }
        // The language is set before the card is built, so the refusal is worded in the language
        // of this case.
        QALLanguages::applyLocale(QALLanguages::localeOf(c.language));
        QALAcousticsImagerCard card(record.get(), 32, 40);
        show(card);
        auto* photo = card.findChild<QALAcousticPhotoWidget*>();
        ASSERT_NE(photo, nullptr);
        // The photo may be read after the card is shown, so the wait ends on either outcome, a
        // photo or a refusal. Checking at once could meet the state where neither is there yet.
        ASSERT_TRUE(testsupport::waitFor([&] { return photo->hasPhoto() || !photo->refusalText().isEmpty(); }));
        EXPECT_EQ(photo->refusalText(), c.shown);
        // An empty expected text stands for a readable photo, so a card must have either a photo
        // or a refusal, not both.
        EXPECT_EQ(photo->hasPhoto(), c.shown.isEmpty());
    }
}
