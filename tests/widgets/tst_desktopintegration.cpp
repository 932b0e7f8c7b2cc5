// What the program brings to the desktop: its icon, and the toolkit's texts in Hungarian.

#include "window/AnswerPane.h"
#include "window/DesktopIntegration.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <memory>

class TestDesktopIntegration : public QObject {
    Q_OBJECT
private slots:
    void programIcon();
    void paneMenuInHungarian();
};

void TestDesktopIntegration::programIcon()
{
    const QIcon icon = ProgramIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(48, 48)));
    // the packaged drawing: a sky-blue ground with rounded corners, a dark balance on it
    const QImage image = icon.pixmap(QSize(64, 64)).toImage();
    QCOMPARE(image.size(), QSize(64, 64));
    QCOMPARE(image.pixelColor(32, 60), QColor(0xa6, 0xca, 0xf0));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QVERIFY(qGray(image.pixel(32, 30)) < 80); // the post
}

void TestDesktopIntegration::paneMenuInHungarian()
{
    TAnswerPane pane;
    const auto texts = [&pane] {
        QStringList shown;
        std::unique_ptr<QMenu> menu(pane.createStandardContextMenu());
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                shown.append(action->text().section(u'\t', 0, 0).remove(u'&'));
        }
        return shown;
    };
    QCOMPARE(texts(), (QStringList{"Copy", "Select All"}));
    // Debian's qt6-translations-l10n, which the package recommends and the tests install
    QVERIFY(LoadToolkitTranslation(*qApp));
    QCOMPARE(texts(),
             (QStringList{QString::fromUtf8("Másolás"), QString::fromUtf8("Összes kijelölése")}));
}

QTEST_MAIN(TestDesktopIntegration)
#include "tst_desktopintegration.moc"
