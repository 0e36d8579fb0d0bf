// Every caption of every demo page fits its control with the window's own font: no label cut at its
// edge or covered by its neighbour, no button, check box or radio button too narrow for its text.
// With TESSALINE_SHOTS_DIR set, every page is also saved as a picture to look at.
#include "WindowFixture.h"

#include "pages/Tabviewclass.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

bool shown(QWidget* widget, QWidget* page) {
    return widget->isVisibleTo(page) && widget->width() > 0;
}

// The room a caption needs: its text's advance and what the control draws beside it.
int neededWidth(QWidget* widget, const QString& text) {
    const int advance = widget->fontMetrics().horizontalAdvance(text);
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
        return widget->sizeHint().width();
    if (qobject_cast<QPushButton*>(widget))
        return advance + 8;
    return advance;
}

QString captionOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->wordWrap() ? QString() : label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text().remove('&');
    return {};
}

// The first clipped caption of a page, described; empty when every caption fits.
QString clippedCaption(QWidget* page) {
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        const QString text = captionOf(widget);
        if (text.isEmpty() || !shown(widget, page))
            continue;
        const int needed = neededWidth(widget, text);
        if (widget->width() < needed)
            return QString("\"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(widget->width());
        // The text as drawn must not run under a control beside it.
        const QRect drawn(widget->geometry().topLeft(), QSize(std::min(needed, widget->width()), widget->height()));
        for (QWidget* other : widget->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == widget || !shown(other, page))
                continue;
            const QRect overlap = drawn.intersected(other->geometry());
            if (overlap.width() > 1 && overlap.height() > 2)
                return QString("\"%1\" is covered by %2 \"%3\"")
                    .arg(text, other->metaObject()->className(), captionOf(other));
        }
    }
    return {};
}

} // namespace

class ConfigformLooksTest : public QObject {
    Q_OBJECT
private slots:
    void noCaptionIsClippedOnAnyDemoPage_data();
    void noCaptionIsClippedOnAnyDemoPage();
};

void ConfigformLooksTest::noCaptionIsClippedOnAnyDemoPage_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("version");
    QTest::newRow("K115FC -EG-TP-ZL-ZU") << "K115FC" << QStringList{"EG", "TP", "ZL", "ZU"} << "030701";
    QTest::newRow("K115FC -EL-TA") << "K115FC" << QStringList{"EL", "TA"} << "030701";
    QTest::newRow("K115FC 03:05:00 -EG-TP-ZL") << "K115FC" << QStringList{"EG", "TP", "ZL"} << "030500";
    QTest::newRow("K327FR -TP-ZL-ZU") << "K327FR" << QStringList{"TP", "ZL", "ZU"} << QString();
    QTest::newRow("N119BT -ZL-ZU") << "N119BT" << QStringList{"ZL", "ZU"} << QString();
}

void ConfigformLooksTest::noCaptionIsClippedOnAnyDemoPage() {
    QFETCH(QString, model);
    QFETCH(QStringList, options);
    QFETCH(QString, version);
    WindowFixture fixture;
    auto w = fixture.open();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(clippedCaption(w->pcMainPageControl->widget(0)), QString());
    enterOffline(*w, model, options, version);
    QCOMPARE(w->sessionState(), 1);
    QStringList clipped;
    for (int i = 1; i < w->pcMainPageControl->count(); ++i) {
        QWidget* page = w->pcMainPageControl->widget(i);
        w->pcMainPageControl->setCurrentWidget(page);
        QCoreApplication::processEvents();
        const QString caption = w->pcMainPageControl->tabText(i);
        saveShot(w.get(), QString("%1%2%3-%4").arg(model, version, options.join(""), caption));
        const QString found = clippedCaption(page);
        if (!found.isEmpty())
            clipped.append(caption + ": " + found);
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("\n")));
}

QTEST_MAIN(ConfigformLooksTest)
#include "ConfigformLooksTest.moc"
