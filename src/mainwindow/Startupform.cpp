/*
 * Draws a frameless, always-on-top panel with the application name, version text, an optional logo
 * and a contact line. Style 1 uses a blue background with white text, and any other style uses
 * white with black text. The panel has two modes. In the first, showAsStartUp shows it without
 * blocking and starts a single-shot timer, and waitForTimer later blocks until that timer fires.
 * In the second, showAsInformation runs it modally, and any click or key closes it.
 */
#include "mainwindow/Startupform.h"

#include "platform/AppPaths.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int FrameLine = 3;
constexpr int Strip = 10;
const QColor StyleOneBackground(30, 100, 152);
const char* const DefaultContactLine = "Configuration tool for flow computers and indicators";

QString colourRule(const QColor& colour) {
    return QString("color: %1;").arg(colour.name());
}

} // namespace

TStartUpForm::TStartUpForm(QWidget* owner, int style, const QString& versionText)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog) {
    setFixedSize(Width, Height);
    setAccessibleName("Start-up screen");
    background_ = style == 1 ? StyleOneBackground : QColor(Qt::white);

    auto* layout = new QVBoxLayout(this);
    // The margins leave room for the 3 px frame drawn in paintEvent plus a 10 px strip at the top
    // and bottom.
    layout->setContentsMargins(FrameLine, FrameLine + Strip, FrameLine, FrameLine + Strip);
    layout->setSpacing(4);
    // Starts empty; showEvent fills it with the owner's title just before each show.
    name_ = addLine(QString(), 18, true);
    version_ = addLine(versionText, 10, false);
    logo_ = addLine(QString(), 9, false);
    logo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    contact_ = addLine(DefaultContactLine, 9, false);

    const QColor text = style == 1 ? QColor(Qt::white) : QColor(Qt::black);
    name_->setStyleSheet(colourRule(text));
    contact_->setStyleSheet(colourRule(text));
    // On style 1 the version is white; otherwise it takes the palette's Dark colour, so it reads
    // as secondary text.
    version_->setStyleSheet(colourRule(style == 1 ? QColor(Qt::white) : palette().color(QPalette::Dark)));
    loadPictures(style);

    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the screen stays at least its full time.
    timer_.setTimerType(Qt::PreciseTimer);
}

QLabel* TStartUpForm::addLine(const QString& text, int pointSize, bool bold) {
    auto* label = new QLabel(text, this);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    layout()->addWidget(label);
    return label;
}

// A missing folder, logo or url.txt leaves the screen with its own texts and no picture.
void TStartUpForm::loadPictures(int style) {
    const QString folder =
        QString::fromStdString((platform::dataRoot() / "img" / std::to_string(style)).string()) + "/";
    QFile url(folder + "url.txt");
    if (url.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString line = QString::fromLatin1(url.readLine()).trimmed();
        contact_->setText(line);
    }
    QPixmap logo(folder + "logo.jpg");
    if (!logo.isNull())
        logo_->setPixmap(
            logo.scaled(Width - 2 * FrameLine - 20, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TStartUpForm::showEvent(QShowEvent* event) {
    QWidget* owner = parentWidget();
    const QString title =
        owner && !owner->windowTitle().isEmpty() ? owner->windowTitle() : QApplication::applicationName();
    name_->setText(title);
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TStartUpForm::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    // The frame colour contrasts with the background: black on white, white on any other colour.
    QPen pen(background_ == QColor(Qt::white) ? QColor(Qt::black) : QColor(Qt::white));
    pen.setWidth(FrameLine);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // The inset keeps the 3 px pen inside the widget's bounds, so no edge of the frame is clipped.
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
    QDialog::paintEvent(event);
}

void TStartUpForm::showAsStartUp(int durationMs) {
    information_ = false;
    show();
    // Started after show. The timer's timeout is not connected to closing here; it only ends
    // waitForTimer.
    timer_.start(durationMs);
}

void TStartUpForm::waitForTimer() {
    // Returns at once when the timer was never started or has already fired, so the wait can never
    // hang on a timeout that will not come.
    if (!timer_.isActive())
        return;
    QEventLoop loop;
    // The local loop keeps events flowing until the timeout quits it, then returns to the caller.
    connect(&timer_, &QTimer::timeout, &loop, &QEventLoop::quit);
    loop.exec();
}

void TStartUpForm::showAsInformation() {
    information_ = true;
    exec();
}

void TStartUpForm::mousePressEvent(QMouseEvent* event) {
    // In start-up mode a click changes nothing and is simply passed on.
    if (information_)
        accept();
    QDialog::mousePressEvent(event);
}

void TStartUpForm::keyPressEvent(QKeyEvent* event) {
    // In information mode any key closes the dialog and is consumed, so QDialog's own key handling
    // does not also run.
    if (information_) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
