/*
 * Puts Qt file dialogs and message boxes behind MessageBoxes::instance(), which returns an
 * installed replacement or else one static WindowMessageBoxes. The base askWithDetails folds the
 * details into the text and calls ask. WindowMessageBoxes turns ask into askWithDetails, which
 * maps its own button flags onto Qt's standard buttons plus two custom ones and maps the answer
 * back.
 */
#include "gui/MessageBoxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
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
// One table serves both directions, flags to offered Qt buttons and the clicked button back to a
// flag; its order also sets which flag firstOffered picks.
constexpr ButtonPair Buttons[] = {
    {MessageBoxes::Ok, QMessageBox::Ok},     {MessageBoxes::Yes, QMessageBox::Yes},
    {MessageBoxes::No, QMessageBox::No},     {MessageBoxes::Cancel, QMessageBox::Cancel},
    {MessageBoxes::Save, QMessageBox::Save}, {MessageBoxes::Discard, QMessageBox::Discard},
};

MessageBoxes::Button firstOffered(int buttons) {
    for (const ButtonPair& pair : Buttons)
        if (buttons & pair.ours)
            return pair.ours;
    // When none of the listed flags is among the buttons, the result is Ok.
    return MessageBoxes::Ok;
}

QString runFileDialog(const MessageBoxes::FileDialog& request, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    dialog.setAcceptMode(mode);
    // Opening accepts only an existing file; saving accepts any name, and the default suffix is
    // added when the typed name has none.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    // A proposed "*.kxc" is only the filter's pattern; a real name is offered as the file's name.
    if (!request.fileName.isEmpty() && !request.fileName.contains('*'))
        dialog.selectFile(request.fileName);
    // A cancelled dialog gives an empty string, which callers treat as nothing chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

QString MessageBoxes::openFile(const FileDialog& dialog) {
    return runFileDialog(dialog, QFileDialog::AcceptOpen);
}

QString MessageBoxes::saveFile(const FileDialog& dialog) {
    return runFileDialog(dialog, QFileDialog::AcceptSave);
}

MessageBoxes::Button MessageBoxes::askWithDetails(const QString& text, const QString& details,
                                                  const QString& caption, int buttons, Icon icon) {
    // Empty details leave the text alone; otherwise they follow after a blank line.
    return ask(details.isEmpty() ? text : text + "\r\n\r\n" + details, caption, buttons, icon);
}

MessageBoxes& MessageBoxes::instance() {
    static WindowMessageBoxes real;
    return installed ? *installed : real;
}

void MessageBoxes::install(MessageBoxes* boxes) {
    // Passing nullptr sends instance() back to the real window boxes.
    installed = boxes;
}

MessageBoxes::Button WindowMessageBoxes::ask(const QString& text, const QString& caption, int buttons,
                                             Icon icon) {
    return askWithDetails(text, {}, caption, buttons, icon);
}

MessageBoxes::Button WindowMessageBoxes::askWithDetails(const QString& text, const QString& details,
                                                        const QString& caption, int buttons, Icon icon) {
    // No flags at all still offers Ok.
    if (buttons == 0)
        buttons = Ok;
    QMessageBox::StandardButtons offered;
    for (const ButtonPair& pair : Buttons)
        if (buttons & pair.ours)
            offered |= pair.theirs;
    QMessageBox box(boxIcon(icon), caption, text, offered, QApplication::activeWindow());
    if (buttons & NoByDefault)
        box.setDefaultButton((buttons & No) ? QMessageBox::No : QMessageBox::Cancel);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // The two custom buttons are checked before the standard mapping, since standardButton gives
    // NoButton for them.
    QPushButton* applyLimits =
        (buttons & ApplyLimits) ? box.addButton("Apply limits", QMessageBox::AcceptRole) : nullptr;
    QPushButton* write = (buttons & Write) ? box.addButton("Write", QMessageBox::AcceptRole) : nullptr;
    box.exec();
    if (applyLimits && box.clickedButton() == applyLimits)
        return ApplyLimits;
    if (write && box.clickedButton() == write)
        return Write;
    const QMessageBox::StandardButton answer = box.standardButton(box.clickedButton());
    for (const ButtonPair& pair : Buttons)
        if (answer == pair.theirs)
            return pair.ours;
    // When the box closes without a standard button, Cancel is returned if offered, else the first
    // offered flag in table order; for Yes|No that is Yes.
    return (buttons & Cancel) ? Cancel : firstOffered(buttons);
}
