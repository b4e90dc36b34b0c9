#include <QTest>
class TestX : public QObject { Q_OBJECT private slots: void placeholder() {} };
QTEST_GUILESS_MAIN(TestX)
#include "tst_codepage.moc"
