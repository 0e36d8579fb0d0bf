/*
 * Helpers shared by the GUI tests: starting a simulated flow computer linked as port COMn,
 * choosing a port in the setup dialog as a user does, reading one painted pixel of a widget, and
 * saving screenshots when a folder is set in the environment. The helpers are independent of one
 * another.
 */
#include "GuiFixture.h"

#include "gui/Modconfig.h"
#include "gui/PortComboBox.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

std::unique_ptr<DevsimProcess> startLinkedDevice(int com, const std::vector<std::string>& extra) {
    std::vector<std::string> arguments = {"--cfg-dir", TESSALINE_DATA_DIR, "--model",     "K115FC",
                                          "--version", "030701",           "--unit-type", "4321",
                                          "--com",     std::to_string(com)};
    // Extra arguments come after the fixed ones, so a test can add its own options.
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return std::make_unique<DevsimProcess>(TESSALINE_DEVSIM_PATH, arguments);
}

bool choosePort(TModConfigForm& setup, const QString& entry) {
    const int index = setup.ddPort->findText(entry);
    if (index < 0)
        return false;
    setup.ddPort->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it is
    // emitted here to run the dialog's own handler.
    emit setup.ddPort->activated(index);
    return true;
}

QColor pixelOf(QWidget* widget, const QPoint& position) {
    // Grabs the whole widget afresh on each call.
    return widget->grab().toImage().pixelColor(position);
}

void saveShot(QWidget* widget, const QString& name) {
    const QByteArray folder = qgetenv("TESSALINE_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    // mkpath creates the folder, and any missing parents, before saving.
    QDir().mkpath(QString::fromLocal8Bit(folder));
    widget->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}
