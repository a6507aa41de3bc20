// Several files chosen at once in Qt's own open dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "platform/ui/UiServices.h"
#include "tests/support/TestSupport.h"

TEST(FileDialogs, AnOpenDialogWithMultiSelectionHandsBackEveryChosenFile) {
    talvern::test::ScopedConfigDir config;  // the open dialog keeps its folder there
    const QString dir = QDir::temp().filePath(
        QStringLiteral("talvern-multi-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(dir);
    // Opening each QFile for writing creates it empty, so a.ini and b.ini exist on disk before the
    // dialog lists the folder.
    for (const char* name : {"a.ini", "b.ini"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FileDialogRequest request;
    request.filter = L"ProjectFile(*.INI)|*.ini|";
    // The multi-select flag is expected to put Qt's dialog in ExistingFiles mode, which the timer
    // records in many.
    request.flags = OFN_ALLOWMULTISELECT;
    request.path = (dir + QStringLiteral("/a.ini")).toStdWString();
    bool many = false;
    QTimer poll;
    poll.setInterval(10);
    // RunFileDialog blocks in the dialog's modal loop, so this 10 ms timer reaches the dialog from
    // inside it and stops itself on the first visible one.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (!dlg || !dlg->isVisible()) continue;
            poll.stop();
            many = dlg->fileMode() == QFileDialog::ExistingFiles;
            // Two quoted names in the name field are how Qt's dialog takes several files at once.
            if (auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QStringLiteral("\"a.ini\" \"b.ini\""));
            QMetaObject::invokeMethod(dlg, "accept");
        }
    });
    poll.start();
    ASSERT_TRUE(RealUiServices().fileDialog->RunFileDialog(nullptr, request));
    EXPECT_TRUE(many);
    const std::vector<std::wstring> expected = {(dir + QStringLiteral("/a.ini")).toStdWString(),
                                                (dir + QStringLiteral("/b.ini")).toStdWString()};
    // Every chosen file comes back in paths in the order typed, and path is set to the first of
    // them.
    EXPECT_EQ(request.paths, expected);
    EXPECT_EQ(request.path, expected.front());
    QDir(dir).removeRecursively();
}
