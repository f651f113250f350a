// SPDX-License-Identifier: MIT
// The drawing panel: what it shows of the two layers, and mouse strokes over it delivered the way
// the platform delivers them (press, moves while held, release), inside and outside the grid.
#include "simulation/painting.h"
#include "window_fixture.h"

#include <QtTest>

#include <functional>

namespace ambrevil::ui::test {

// One mouse action over the window, at a position in panel pixels.
struct TMouseAction {
    char Kind;               // 'p' press, 'm' move, 'r' release
    Qt::MouseButton Button;  // for presses and releases
    QPoint At;               // panel pixels
    bool OverPanel1 = false; // press on Panel1 beside the drawing panel instead
};

// The step count at each repaint of a widget.
class TPaintLog final : public QObject {
public:
    TPaintLog(QWidget* AWidget, std::function<int32_t()> AStepCount)
        : Widget(AWidget), StepCount(std::move(AStepCount)) {
        Widget->installEventFilter(this);
    }
    QList<int32_t> Painted;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == Widget && Event->type() == QEvent::Paint)
            Painted << StepCount();
        return false;
    }

private:
    QWidget* Widget;
    std::function<int32_t()> StepCount;
};

} // namespace ambrevil::ui::test

Q_DECLARE_METATYPE(ambrevil::ui::test::TMouseAction)

namespace ambrevil::ui::test {

class PaintingTest : public QObject {
    Q_OBJECT
private slots:
    void panelShowsTheAgentsAboveTheCells() {
        TWindowUnderTest w;
        const QImage shown = w.ZeichenPanel()->grab().toImage();
        QCOMPARE(shown.size(), QSize(404, 404));
        const TAgent& agent = w->World().Agents()[0];
        QCOMPARE(QColor(shown.pixel(agent.PosX, agent.PosY)), QColor(Qt::red));
        // Away from every agent the see-through agent layer shows the cells: gray 245 after setup.
        QCOMPARE(QColor(shown.pixel(400, 400)), QColor(245, 245, 245));

        // A step draws the agents where the previous step left them, and the panel shows that.
        w->B_oneStepClick();
        const QPoint moved(w->World().Agents()[0].PosX, w->World().Agents()[0].PosY);
        w->B_oneStepClick();
        const QImage after = w.ZeichenPanel()->grab().toImage();
        QCOMPARE(QColor(after.pixel(moved)), QColor(Qt::red));
    }

    void strokesPaintTheCellsUnderThePointer_data() {
        QTest::addColumn<QList<TMouseAction>>("actions");
        QTest::addColumn<QList<QPoint>>("cells"); // cells expected to change
        QTest::addColumn<int>("chemical");        // what they hold afterwards
        const auto L = Qt::LeftButton;
        const auto R = Qt::RightButton;
        using A = QList<TMouseAction>;
        using C = QList<QPoint>;
        // The platform reports no move to where the pointer already is, and a release elsewhere
        // comes after a move there.
        QTest::newRow("press and release paint nothing")
            << A{{'p', L, {100, 100}}, {'r', L, {100, 100}}} << C{} << 0;
        QTest::newRow("left drag floods") << A{{'p', L, {100, 100}},
                                               {'m', L, {101, 100}},
                                               {'m', L, {112, 100}},
                                               {'r', L, {112, 100}},
                                               {'m', L, {200, 200}}}
                                          << C{{17, 17}, {19, 17}} << 255;
        QTest::newRow("rounding picks the nearer left edge")
            << A{{'p', L, {0, 0}}, {'m', L, {2, 3}}, {'m', L, {4, 9}}, {'m', L, {15, 15}}}
            << C{{0, 0}, {1, 2}, {2, 2}} << 255;
        QTest::newRow("right drag clears")
            << A{{'p', R, {100, 100}}, {'m', R, {101, 100}}, {'r', R, {101, 100}}} << C{{17, 17}}
            << 1;
        QTest::newRow("both held, left wins")
            << A{{'p', R, {100, 100}}, {'p', L, {100, 100}}, {'m', L, {106, 100}}} << C{{18, 17}}
            << 255;
        QTest::newRow("releasing one button ends both") << A{{'p', L, {100, 100}},
                                                             {'p', R, {100, 100}},
                                                             {'r', R, {100, 100}},
                                                             {'m', L, {112, 100}}}
                                                        << C{} << 0;
        QTest::newRow("press outside, drag in")
            << A{{'p', L, {500, 100}, true}, {'m', L, {100, 100}}, {'m', L, {200, 200}}} << C{}
            << 0;
        QTest::newRow("last pixel rounds past the grid: last cell")
            << A{{'p', L, {100, 100}}, {'m', L, {403, 403}}} << C{{66, 66}} << 255;
        QTest::newRow("pointer outside the panel paints nothing")
            << A{{'p', L, {100, 100}}, {'m', L, {-1, 50}}, {'m', L, {404, 50}}, {'m', L, {50, 420}}}
            << C{} << 0;
    }
    void strokesPaintTheCellsUnderThePointer() {
        QFETCH(QList<TMouseAction>, actions);
        QFETCH(QList<QPoint>, cells);
        QFETCH(int, chemical);
        TWindowUnderTest w;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.Form.get()));
        const TGrid& grid = w->World().Grid();
        const std::vector<int32_t> before(grid.Chemical(), grid.Chemical() + grid.CellCount());
        QWindow* window = w->windowHandle();
        const auto toWindow = [&](QPoint At, bool OverPanel1) {
            return OverPanel1 ? w.Panel1()->mapTo(w.Form.get(), At)
                              : w.ZeichenPanel()->mapTo(w.Form.get(), At);
        };
        for (const TMouseAction& action : actions) {
            const QPoint at = toWindow(action.At, action.OverPanel1);
            if (action.Kind == 'p')
                QTest::mousePress(window, action.Button, {}, at);
            else if (action.Kind == 'm')
                QTest::mouseMove(window, at);
            else
                QTest::mouseRelease(window, action.Button, {}, at);
        }
        for (int column = 0; column < w->World().Grid().ColCount(); ++column) {
            for (int row = 0; row < w->World().Grid().RowCount(); ++row) {
                const bool painted = cells.contains(QPoint(column, row));
                QCOMPARE(grid.Cell(column, row).Chemical,
                         painted ? chemical : before[grid.Index(column, row)]);
            }
        }
        const TRasterLayer* layer = w->World().CellLayer();
        for (const QPoint& cell : cells) {
            const TConstCell painted = w->World().Grid().Cell(cell.x(), cell.y());
            // Cleared cells show at once in gray 254; flooded ones wait for the next step.
            const TColor shown = chemical == 1 ? GrayColor(254) : GrayColor(245);
            QCOMPARE(layer->Pixel(painted.PositionX, painted.PositionY), layer->ToPixel(shown));
        }
        QTest::mouseRelease(window, Qt::LeftButton);
    }

    void floodedCellsShowAfterTheNextStep() {
        TWindowUnderTest w;
        w->ZeichenPanelMouseDown(Qt::LeftButton, 30, 30);
        w->ZeichenPanelMouseMove(30, 30);
        const TConstCell cell = w->World().Grid().Cell(5, 5);
        QCOMPARE(cell.Chemical, 255);
        w->B_oneStepClick();
        const TRasterLayer* layer = w->World().CellLayer();
        QVERIFY(qRed(layer->Pixel(cell.PositionX, cell.PositionY)) < 10); // nearly black
        const QImage shown = w.ZeichenPanel()->grab().toImage();
        QVERIFY(qRed(shown.pixel(cell.PositionX, cell.PositionY)) < 10);
    }

    void theRunningWindowRepaintsOncePerFrameAndShowsTheLastStep() {
        // The timer's steps outrun the screen: the panel repaints at most once per frame of it,
        // and the repaint after the last step shows that step.
        TWindowUnderTest w(true);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.Form.get()));
        TPaintLog log(w.ZeichenPanel(), [&w] { return w->World().StepCount; });
        const int32_t first = w->World().StepCount;
        QElapsedTimer running;
        running.start();
        QTest::qWait(300);
        w.Timer1()->stop();
        const qint64 elapsed = running.elapsed();
        const int32_t steps = w->World().StepCount - first;
        QTest::qWait(100); // past the next frame
        const double frameMs = 1000.0 / w->screen()->refreshRate();
        QVERIFY2(log.Painted.size() <= static_cast<qsizetype>(elapsed / frameMs) + 2,
                 qPrintable(
                     QStringLiteral("%1 repaints in %2 ms").arg(log.Painted.size()).arg(elapsed)));
        QVERIFY(!log.Painted.isEmpty());
        // Steps are not held to the frames: some repaint shows a step two or more past the one
        // before it. (How many steps fit in a frame depends on the machine's load; a step never
        // waiting for a repaint does not.)
        bool skipped = log.Painted.front() - first >= 2;
        for (qsizetype i = 1; i < log.Painted.size(); ++i)
            skipped = skipped || log.Painted[i] - log.Painted[i - 1] >= 2;
        QVERIFY2(skipped, qPrintable(QStringLiteral("%1 steps, %2 repaints, each a step apart")
                                         .arg(steps)
                                         .arg(log.Painted.size())));
        QCOMPARE(log.Painted.back(), w->World().StepCount);
    }
};

} // namespace ambrevil::ui::test

QTEST_MAIN(ambrevil::ui::test::PaintingTest)
#include "painting_test.moc"
