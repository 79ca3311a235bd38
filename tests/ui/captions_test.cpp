// Every caption of the window's boxes is read in full, in Japanese and in English: its
// text lies inside its own control, clear of every other control by a pixel at least, at
// a font no smaller than the smallest caption size; the controls keep their places.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTranslator>

#include "UiTestSupport.h"
#include "ui/CaptionFit.h"
#include "ui/Language.h"

namespace velmora::test {
namespace {

// Where the control draws its caption's text, in its parent's coordinates.
QRect TextRect(const QWidget* w, const QString& text) {
  const int advance = w->fontMetrics().horizontalAdvance(text);
  // The text's line, centred in the control's height.
  const int height = w->fontMetrics().height();
  const QRect g(w->x(), w->y() + (w->height() - height) / 2, w->width(), height);
  if (const auto* box = qobject_cast<const QCheckBox*>(w)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = text;
    const int x = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).x();
    return QRect(g.x() + x, g.y(), advance, g.height());
  }
  if (qobject_cast<const QPushButton*>(w)) {
    return QRect(g.x() + (g.width() - advance) / 2, g.y(), advance, g.height());
  }
  return QRect(g.x(), g.y(), advance, g.height());
}

QString CaptionOf(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  return QString();
}

void CheckCaptions(TMainForm& f) {
  for (QGroupBox* box : {f.GroupBox1, f.GroupBox2, f.GroupBox3}) {
    QVERIFY2(box->fontMetrics().horizontalAdvance(box->title()) < box->width(),
             qPrintable(box->title()));
    const QList<QWidget*> children = box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* c : children) {
      const QString text = CaptionOf(c);
      if (text.isEmpty()) continue;
      const QString what = c->objectName() + QStringLiteral(" \"") + text + QLatin1Char('"');
      QVERIFY2(c->font().pixelSize() >= kSmallestCaptionPixels, qPrintable(what));
      const QRect textRect = TextRect(c, text);
      QVERIFY2(c->geometry().adjusted(0, -1, 0, 1).contains(textRect),
               qPrintable(what + " is cut off"));
      if (qobject_cast<const QPushButton*>(c)) {
        QVERIFY2(CaptionWidth(c) <= c->width(), qPrintable(what + " fills its button"));
      }
      for (const QWidget* other : children) {
        if (other == c) continue;
        QVERIFY2(!textRect.adjusted(-1, 0, 1, 0).intersects(other->geometry()),
                 qPrintable(what + " touches " + other->objectName()));
      }
    }
  }
  // The places are kept.
  QCOMPARE(f.Label2->pos(), QPoint(8, 19));
  QCOMPARE(f.Label1->pos(), QPoint(8, 43));
  QCOMPARE(f.CheckBox4->pos(), QPoint(8, 208));
  QCOMPARE(f.Button5->geometry(), QRect(72, 208, 41, 20));
  QCOMPARE(f.CheckBox2->pos(), QPoint(120, 208));
  QCOMPARE(f.CheckBox1->pos(), QPoint(8, 232));
  QCOMPARE(f.CheckBox3->pos(), QPoint(72, 232));
  QCOMPARE(f.Button3->geometry(), QRect(198, 16, 43, 20));
}

}  // namespace

class CaptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void japaneseCaptionsAreReadInFull() {
    Windows w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form));
    CheckCaptions(*w.form);
  }

  void englishCaptionsAreReadInFull() {
    QVERIFY(InstallTranslations(*QCoreApplication::instance(), UiLanguage::English));
    Windows w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form));
    CheckCaptions(*w.form);
  }
};

}  // namespace velmora::test

VELMORA_UI_TEST_MAIN(velmora::test::CaptionsTest)
#include "captions_test.moc"
