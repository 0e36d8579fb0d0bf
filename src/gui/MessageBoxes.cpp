#include "gui/MessageBoxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace {

MessageBoxes* installed = nullptr;

QMessageBox::Icon boxIcon(MessageBoxes::Icon icon) {
    switch (icon) {
    case MessageBoxes::Information:
        return QMessageBox::Information;
    case MessageBoxes::Warning:
        return QMessageBox::Warning;
    case MessageBoxes::Error:
        return QMessageBox::Critical;
    case MessageBoxes::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

struct ButtonPair {
    MessageBoxes::Button ours;
    QMessageBox::StandardButton theirs;
};
constexpr ButtonPair Buttons[] = {
    {MessageBoxes::Ok, QMessageBox::Ok},
    {MessageBoxes::Yes, QMessageBox::Yes},
    {MessageBoxes::No, QMessageBox::No},
    {MessageBoxes::Cancel, QMessageBox::Cancel},
};

MessageBoxes::Button firstOffered(int buttons) {
    for (const ButtonPair& pair : Buttons)
        if (buttons & pair.ours)
            return pair.ours;
    return MessageBoxes::Ok;
}

// "Name|*.ext|Other|*.*" as the dialog's "Name (*.ext);;Other (*.*)".
QString dialogFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << parts[i] + " (" + parts[i + 1] + ")";
    return entries.join(";;");
}

} // namespace

MessageBoxes& MessageBoxes::instance() {
    static WindowMessageBoxes real;
    return installed ? *installed : real;
}

void MessageBoxes::install(MessageBoxes* boxes) {
    installed = boxes;
}

MessageBoxes::Button WindowMessageBoxes::ask(const QString& text, const QString& caption, int buttons,
                                             Icon icon) {
    if (buttons == 0)
        buttons = Ok;
    QMessageBox::StandardButtons offered;
    for (const ButtonPair& pair : Buttons)
        if (buttons & pair.ours)
            offered |= pair.theirs;
    QMessageBox box(boxIcon(icon), caption, text, offered, QApplication::activeWindow());
    const int answer = box.exec();
    for (const ButtonPair& pair : Buttons)
        if (answer == pair.theirs)
            return pair.ours;
    return (buttons & Cancel) ? Cancel : firstOffered(buttons);
}

QString WindowMessageBoxes::saveFileName(const SaveFile& dialog) {
    QFileDialog box(QApplication::activeWindow(), dialog.caption);
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    box.setDefaultSuffix(dialog.defaultExtension);
    box.setNameFilter(dialogFilter(dialog.filter));
    box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.confirmOverwrite);
    box.selectFile(dialog.fileName);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return {};
    return box.selectedFiles().front();
}
