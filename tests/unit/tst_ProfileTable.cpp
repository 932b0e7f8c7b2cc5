// A profile named from the shell: its letters compared as the window's letters pair, the
// later of names that differ only in letter case counting, and the file that was read told.

#include "platform/CodePage1250.h"
#include "session/ProfileTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A table of profiles whose queries tell them apart: each line "NAME=QUERY", in code page 1250.
TIniDocument Table(const QList<QByteArray> &entries)
{
    TIniDocument ini;
    ini.LoadLines(QList<QByteArray>{"[tipus]"} + entries);
    return ini;
}

} // namespace

class TestProfileTable : public QObject {
    Q_OBJECT
private slots:
    void findsTheNameInAnyCase_data();
    void findsTheNameInAnyCase();
    void laterOfEqualNamesCounts();
    void tellsTheFileRead();
};

void TestProfileTable::findsTheNameInAnyCase_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QByteArray>("query"); // empty: none found
    QTest::newRow("as written") << QStringLiteral("Mérleg") << QByteArray("m1");
    QTest::newRow("capitals with accent") << QStringLiteral("MÉRLEG") << QByteArray("m1");
    QTest::newRow("small letters") << QStringLiteral("mérleg") << QByteArray("m1");
    QTest::newRow("double acute, small") << QStringLiteral("őrlap") << QByteArray("o1");
    QTest::newRow("double acute, capitals") << QStringLiteral("ŐRLAP") << QByteArray("o1");
    QTest::newRow("other letters of the page") << QStringLiteral("šťastný") << QByteArray("s1");
    QTest::newRow("ASCII") << QStringLiteral("VOREX") << QByteArray("v1");
    QTest::newRow("accent left out") << QStringLiteral("Merleg") << QByteArray();
    QTest::newRow("another accent") << QStringLiteral("Mêrleg") << QByteArray();
    QTest::newRow("o for ő") << QStringLiteral("orlap") << QByteArray();
    QTest::newRow("ö for ő") << QStringLiteral("Örlap") << QByteArray();
    QTest::newRow("part of a name") << QStringLiteral("Mérle") << QByteArray();
}

void TestProfileTable::findsTheNameInAnyCase()
{
    QFETCH(QString, asked);
    QFETCH(QByteArray, query);
    const TIniDocument ini =
        Table({Cp1250("Mérleg=m1"), Cp1250("Őrlap=o1"), Cp1250("ŠŤASTNÝ=s1"), "Vorex=v1"});
    TProfile profile;
    QCOMPARE(FindProfile(ini, ToCp1250(asked), profile), !query.isEmpty());
    QCOMPARE(profile.Query, query);
}

// Names that differ only in letter case are one name: the later entry counts, whichever of
// them is asked for, with accents as with a-z.
void TestProfileTable::laterOfEqualNamesCounts()
{
    const TIniDocument ini = Table({Cp1250("Mérleg=first"), Cp1250("MÉRLEG=second"), "vorex=v1",
                                    "VOREX=v2", Cp1250("Kelda=k")});
    for (const char *asked : {"Mérleg", "MÉRLEG", "mérleg"}) {
        TProfile profile;
        QVERIFY(FindProfile(ini, Cp1250(asked), profile));
        QCOMPARE(profile.Query, QByteArray("second"));
    }
    TProfile profile;
    QVERIFY(FindProfile(ini, "vorex", profile));
    QCOMPARE(profile.Query, QByteArray("v2"));
    QVERIFY(FindProfile(ini, "KELDA", profile));
    QCOMPARE(profile.Query, QByteArray("k"));
}

void TestProfileTable::tellsTheFileRead()
{
    const TProfileTable builtIn = LoadProfileTable({}, {"[tipus]", "A=1"});
    QVERIFY(builtIn.path.isEmpty());
    QVERIFY(builtIn.error.isEmpty());
    QCOMPARE(builtIn.ini->EntryNames("tipus"), QList<QByteArray>{"A"});

    QTemporaryDir dir;
    const QString path = dir.filePath("ks.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[tipus]\nB=2\n");
    file.close();
    const TProfileTable read =
        LoadProfileTable({dir.filePath("none.ini"), path}, {"[tipus]", "A=1"});
    QCOMPARE(read.path, path);
    QVERIFY(read.error.isEmpty());
    QCOMPARE(read.ini->EntryNames("tipus"), QList<QByteArray>{"B"});

    // a folder of that name is there, and cannot be read
    const QString folder = dir.filePath("folder.ini");
    QVERIFY(QDir().mkpath(folder));
    const TProfileTable unreadable = LoadProfileTable({folder}, {"[tipus]", "A=1"});
    QCOMPARE(unreadable.path, folder);
    QVERIFY(!unreadable.error.isEmpty());
    QVERIFY(unreadable.ini->EntryNames("tipus").isEmpty());
}

QTEST_GUILESS_MAIN(TestProfileTable)
#include "tst_ProfileTable.moc"
