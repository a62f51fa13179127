// The floor of the start-up row: the least a Qt program does to show the splash picture in a
// frameless window of the splash's size. With --with-labels it also draws the splash's two
// lines of text, which shows how much of the start-up goes to the first text a Qt program
// draws (finding and loading fonts) rather than to our own code.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {
class Picture : public QWidget {
public:
    explicit Picture(bool withLabels) : m_picture(QStringLiteral(":/assets/title.jpg"))
    {
        setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
        const double scale = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 1440.0;
        auto twips = [scale](int t) { return qRound(t * scale); };
        resize(twips(6150), twips(4635));
        if (withLabels) {
            (new QLabel(QStringLiteral("希望你喜欢"), this))
                ->setGeometry(twips(360), twips(3000), twips(5415), twips(255));
            (new QLabel(QStringLiteral("KORVANE 工作室 出品"), this))
                ->setGeometry(twips(3960), twips(4080), twips(2055), twips(255));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(QPoint(0, 0), m_picture);
    }

private:
    QPixmap m_picture;
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Picture picture(QCoreApplication::arguments().contains(QLatin1String("--with-labels")));
    picture.show();
    return QApplication::exec();
}
