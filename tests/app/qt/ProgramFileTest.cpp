// The program file layer: the application title, and the three calls over
// the version information of crafted files and of the built program.
#include "VersionFiles.h"
#include "app/shared/ProgramFile.h"
#include "app/qt/VersionInfo.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

using corvinel::test::elfFile;
using corvinel::test::versionBlock;
using corvinel::test::writeBytes;

// Crafted files go through the same calls as the built program. The tests of single calls work on
// raw buffers, the others on programFileVersion, whose result is either a value or nothing.
class ProgramFileTest : public QObject {
    Q_OBJECT

private:
    // Turns the result into text that QCOMPARE can show on failure. The "value " prefix keeps an
    // empty version apart from a missing one.
    static QString described(const std::optional<std::string>& version)
    {
        return version ? "value " + QString::fromStdString(*version) : "none";
    }

    // Writes the bytes to a new file and returns its path. It ends the test program on failure,
    // because QVERIFY returns without a value and so cannot be used in a function that returns
    // one.
    QString craft(const QByteArray& bytes)
    {
        // The counter goes up first, so the files are program1, program2 and so on, and no row
        // sees the file of another.
        const QString path = m_dir.filePath(QString("program%1").arg(++m_files));
        if (!writeBytes(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Removed together with the crafted files when the test object is destroyed.
    QTemporaryDir m_dir;
    int m_files = 0;

private slots:
    // The rows together give the rule: drop the folder, cut at the first dot, keep the first
    // letter and put the rest in lower case. "/opt/MY.PROG" becomes "MY" and then "My".
    void applicationTitle_data()
    {
        QTest::addColumn<QString>("programPath");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain name") << "/usr/bin/Corvinel" << "Corvinel";
        QTest::newRow("upper case with extension") << "/opt/MY.PROG" << "My";
        QTest::newRow("from the first dot on") << "/x/Mixed.Case.tar.gz" << "Mixed";
        // The first letter is not raised to upper case: only the letters after it change.
        QTest::newRow("first letter kept as it is") << "/x/corVINEL" << "corvinel";
        QTest::newRow("dots in the folder do not count") << "/opt/my.app/BIN" << "Bin";
        QTest::newRow("no folder") << "SPLIT.EXE" << "Split";
        // The cut at the first dot leaves no letter here, so the title is empty and there is no
        // first letter to keep.
        QTest::newRow("nothing before the dot") << "/x/.hidden" << "";
    }

    void applicationTitle()
    {
        QFETCH(QString, programPath);
        QFETCH(QString, title);
        QCOMPARE(QString::fromStdString(corvinel::applicationTitle(programPath.toStdString())), title);
    }

    void builtProgramCarriesTheProjectVersion()
    {
        // CORVINEL_VERSION has to be a string literal, since it is joined to "value " at compile
        // time.
        QCOMPARE(described(corvinel::programFileVersion(CORVINEL_PROGRAM)), QString("value " CORVINEL_VERSION));
    }

    void ownProgramPathIsThisProgram()
    {
        QCOMPARE(QString::fromStdString(corvinel::ownProgramPath()), QCoreApplication::applicationFilePath());
    }

    void threeCallsOverOneFile()
    {
        // CompanyName stands before FileVersion, so the query below has to pass over another entry
        // to find its value.
        const QByteArray block = versionBlock({{"040904E4", {{"CompanyName", "Ostrevan"}, {"FileVersion", "4.5.6.7"}}}});
        const QByteArray path = QFile::encodeName(craft(elfFile(true, ".corvinel.version", block)));

        // Starts at 99 so that the check for 0 shows that the call wrote to it.
        std::uint32_t handle = 99;
        const std::uint32_t size = corvinel::GetFileVersionInfoSizeA(path.constData(), &handle);
        QCOMPARE(size, std::uint32_t(block.size()));
        QCOMPARE(handle, 0u);

        // A buffer too small for the whole block gets nothing.
        std::vector<unsigned char> small(size - 1, 0xAA);
        // One byte short is enough to be refused. The 0xAA filling shows that not even a part of
        // the block was copied.
        QVERIFY(!corvinel::GetFileVersionInfoA(path.constData(), 0, size - 1, small.data()));
        QCOMPARE(std::count(small.begin(), small.end(), 0xAA), std::ptrdiff_t(small.size()));

        std::vector<unsigned char> buffer(size);
        QVERIFY(corvinel::GetFileVersionInfoA(path.constData(), 0, size, buffer.data()));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data()), buffer.size()), block);

        // The backslash at the start of a query is optional.
        for (const char* query : {"StringFileInfo\\040904E4\\FileVersion", "\\StringFileInfo\\040904E4\\FileVersion"}) {
            const void* value = nullptr;
            std::uint32_t length = 0;
            QVERIFY2(corvinel::VerQueryValueA(buffer.data(), query, &value, &length), query);
            // The value must point into the caller's buffer, so it is usable only as long as that
            // buffer lives.
            QVERIFY(value > static_cast<const void*>(buffer.data()));
            QVERIFY(value < static_cast<const void*>(buffer.data() + buffer.size()));
            QCOMPARE(QByteArray(static_cast<const char*>(value)), QByteArray("4.5.6.7"));
            QCOMPARE(length, 7u);
        }
        // A query must name one value exactly: a table alone, an empty value name, a table name in
        // other case, another root or a further part after the value finds nothing.
        for (const char* query : {"StringFileInfo\\040904E4", "StringFileInfo\\040904E4\\", "StringFileInfo\\040904e4\\FileVersion",
                                  "VarFileInfo\\040904E4\\FileVersion", "StringFileInfo\\040904E4\\FileVersion\\x", ""}) {
            const void* value = nullptr;
            std::uint32_t length = 0;
            QVERIFY2(!corvinel::VerQueryValueA(buffer.data(), query, &value, &length), query);
        }
    }

    // Files whose version information is missing or damaged have none; those
    // that hold a good block anywhere the layer looks give its value.
    void fileVersion_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("version");

        const QByteArray good = versionBlock({{"040904E4", {{"FileVersion", "1.0"}}}});
        QTest::newRow("64-bit program file") << elfFile(true, ".corvinel.version", good) << "value 1.0";
        QTest::newRow("32-bit program file") << elfFile(false, ".corvinel.version", good) << "value 1.0";
        // The first table also has a FileVersion, "de", but "2.0" is expected: the table is chosen
        // by its name, not by its position.
        QTest::newRow("second table") << elfFile(true, ".corvinel.version",
                                                 versionBlock({{"040704B0", {{"FileVersion", "de"}}},
                                                               {"040904E4", {{"Comments", "x"}, {"FileVersion", "2.0"}}}}))
                                      << "value 2.0";
        // One letter longer than the right name, so a comparison of only the beginning would
        // wrongly accept it.
        QTest::newRow("section of another name") << elfFile(true, ".corvinel.versions", good) << "none";
        QTest::newRow("not a program file") << QByteArray("just some text\n") << "none";
        QTest::newRow("empty file") << QByteArray() << "none";
        // Loses its last ten bytes, so the headers promise more than the file holds.
        QTest::newRow("cut inside the section headers") << elfFile(true, ".corvinel.version", good).chopped(10)
                                                        << "none";

        // Damaged blocks: each size claims more room than there is.
        QByteArray longerThanSection = good;
        // Byte 8 holds the low part of the block's size. Setting this one byte is enough while the
        // block is shorter than 255 bytes.
        longerThanSection[8] = char(good.size() + 1);
        QTest::newRow("block longer than its section") << elfFile(true, ".corvinel.version", longerThanSection)
                                                       << "none";
        QByteArray tableTooLong = good;
        // Byte 16 belongs to the size of the first table. The table is the last thing in the
        // block, so one more byte already runs past the end.
        tableTooLong[16] = char(tableTooLong[16] + 1);
        QTest::newRow("table longer than the block") << elfFile(true, ".corvinel.version", tableTooLong)
                                                     << "none";
        QByteArray valueTooLong = good;
        valueTooLong[34] = char(valueTooLong[34] + 1);
        QTest::newRow("value longer than its table") << elfFile(true, ".corvinel.version", valueTooLong)
                                                     << "none";
        QByteArray unterminated = good;
        // The last byte of the block is the zero that ends "1.0". All the sizes still agree, so
        // only a check of that byte can reject this block.
        unterminated[unterminated.size() - 1] = 'x';
        QTest::newRow("value without its zero") << elfFile(true, ".corvinel.version", unterminated)
                                                << "none";
        QByteArray moreTables = good;
        // Byte 12 is the number of tables. It claims two where one is present, while the sizes
        // stay as they were.
        moreTables[12] = 2;
        QTest::newRow("more tables than the block holds") << elfFile(true, ".corvinel.version", moreTables)
                                                          << "none";
        QByteArray otherSignature = good;
        otherSignature[0] = 'X';
        QTest::newRow("other signature") << elfFile(true, ".corvinel.version", otherSignature)
                                         << "none";
    }

    // Each row is written to a file of its own, and the whole path from file to value is run.
    void fileVersion()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, version);
        QCOMPARE(described(corvinel::programFileVersion(craft(file).toStdString())), version);
    }

    // A path that does not exist and one that is a folder both give size 0. The handle may be
    // null.
    void missingFileHasNoVersion()
    {
        QCOMPARE(corvinel::GetFileVersionInfoSizeA(qPrintable(m_dir.filePath("missing")), nullptr), 0u);
        QCOMPARE(corvinel::GetFileVersionInfoSizeA(qPrintable(m_dir.path()), nullptr), 0u);
    }
};

// Makes a QCoreApplication, which applicationFilePath needs, but no GUI, so these tests run
// without a display.
QTEST_GUILESS_MAIN(ProgramFileTest)
#include "ProgramFileTest.moc"
