// SPDX-License-Identifier: MIT
#include "ui/cell_form.h"

#include "app/settings.h"
#include "base/round.h"
#include "simulation/painting.h"
#include "ui/frame_pace.h"
#include "ui/number_text.h"
#include "ui/window_font.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QWindow>

#include <type_traits>

namespace ambrevil::ui {

// Runs the simulation's window: it lays out the controls at fixed places, connects them to their
// handlers and drives one world, Current, from a timer or the buttons. A step reads its values
// from the controls and their labels while it runs; a value that cannot be read ends it and queues
// a message, shown later from the event loop. The drawing panel is given pointers to the world's
// layers, so they are handed over after each setup and withdrawn before the world is cleared.
// Construction goes from controls to connections to the first setup, and destruction stops the
// timer first.
TForm1* Form1 = nullptr;

namespace {

// The cell-size field keeps a text of its own within these, apart from its spinner's range.
constexpr int32_t kLargestCellSizeText = 10;
constexpr int32_t kSmallestCellSizeText = 1;

// The X11 protocol's code for a change of a window's property, the first byte of the event.
constexpr uint8_t kX11PropertyNotify = 28;
// Set in the code of an event that another client sent.
constexpr uint8_t kX11SentEvent = 0x80;

QString DegreesText(int Position) {
    return QString::number(Position) + QStringLiteral(" \u00B0");
}

// A setting's range on the window's control, from the settings table.
TRange ControlRange(std::string_view Setting) {
    return app::SettingNamed(Setting).Window;
}

// A control's starting position: the setting's default, on the control's scale (the evaporation
// bar counts hundredths of the rate).
int32_t StartingPosition(std::string_view Setting) {
    return app::WindowStart(app::SettingNamed(Setting));
}

QScrollBar* MakeScrollBar(QWidget* Parent, std::string_view Setting) {
    auto* bar = new QScrollBar(Qt::Horizontal, Parent);
    const TRange range = ControlRange(Setting);
    // The range must come before the value: a scroll bar clamps its value to the range it has, 0
    // to 99 at first, so a start of 100 set earlier would end as 99.
    bar->setRange(static_cast<int>(range.Min), static_cast<int>(range.Max));
    bar->setSingleStep(1);
    bar->setPageStep(5);
    bar->setValue(StartingPosition(Setting));
    // Scroll bars take no keyboard focus by default, and the tab order includes these.
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

// Returns the widget with its own type, so that creating, naming and placing it fit in one
// expression. X and Y count from the widget's parent.
template <typename T> T* Named(T* Widget, const char* Name, int X, int Y, int W, int H) {
    Widget->setObjectName(QString::fromLatin1(Name));
    Widget->setGeometry(X, Y, W, H);
    // A label's W and H give way here to the size of its text; only its corner stays as given.
    if constexpr (std::is_same_v<T, TAutoSizeLabel>)
        Widget->AdjustBounds();
    return Widget;
}

} // namespace

// Half the room left over: 458 around 420 gives 19. If the outer size is the smaller one the
// offset is negative, 400 around 420 giving -10, and the inner part is cut on both sides alike.
int32_t CentredOffset(int32_t Outer, int32_t Inner) {
    // Round(0.5 x Outer - 0.5 x Inner), exactly: the halves of whole numbers.
    return RoundQuotient(Outer - Inner, 2);
}

// Takes the part before the first dot and lowers all but its first letter, which stays as it is:
// AMBREVIL.EXE gives Ambrevil, myApp.1.exe gives myapp. A name that starts with a dot gives an
// empty title.
QString TitleFromFileName(const QString& FileName) {
    const QString stem = FileName.section(u'.', 0, 0);
    if (stem.isEmpty())
        return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

QString ApplicationTitle() {
    return TitleFromFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

TForm1::TForm1() {
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ambrevil"));
    setFont(WindowFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Light));
    setPalette(colours);
    setAutoFillBackground(true);
    resize(720, 458);

    // The display used until SetErrorDisplay puts another in its place. exec() returns only when
    // the box is closed and handles other events meanwhile, timer ticks included.
    ErrorDisplay = [this](const QString& Message) {
        QMessageBox box(QMessageBox::Critical, ApplicationTitle(), Message, QMessageBox::Ok, this);
        box.exec();
    };

    CreateControls();
    SetTabOrder();
    WireEvents();
    new TFramePace(this);
    // No tick can arrive before the event loop runs again, so the world that FormCreate sets up
    // below is there for the first step.
    Timer1->start();
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
    // A form made later may have taken the pointer over; then it is left alone.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateControls() {
    Panel1 = Named(new QFrame(this), "Panel1", 1, 30, 684, 420);
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setAutoFillBackground(true);

    ZeichenPanel = Named(new TDrawPanel(Panel1), "ZeichenPanel", 6, 6, 404, 404);
    B_reset = Named(new QPushButton(QStringLiteral("alle Werte zur\u00FCcksetzen"), Panel1),
                    "B_reset", 422, 6, 243, 25);

    GroupBox1 = Named(new TGroupBox(QStringLiteral("setup settings"), Panel1), "GroupBox1", 416, 37,
                      257, 143);
    Lbl_TextAnzahl =
        Named(new TAutoSizeLabel(QStringLiteral(": number of agents for setup"), GroupBox1),
              "Lbl_TextAnzahl", 79, 51, 129, 12);
    Label2 = Named(new TAutoSizeLabel(QStringLiteral(": cell size -> number of cells "), GroupBox1),
                   "Label2", 79, 75, 127, 12);
    B_setup =
        Named(new QPushButton(QStringLiteral("new Setup"), GroupBox1), "B_setup", 6, 16, 75, 25);
    B_stop =
        Named(new QPushButton(QStringLiteral("start / stop"), GroupBox1), "B_stop", 90, 16, 75, 25);
    B_oneStep =
        Named(new QPushButton(QStringLiteral("one step"), GroupBox1), "B_oneStep", 174, 16, 75, 25);
    CB_mCent = Named(new QCheckBox(QStringLiteral("agents know the center position"), GroupBox1),
                     "CB_mCent", 16, 118, 161, 16);
    Edit_anzAg =
        Named(new QLineEdit(QStringLiteral("200"), GroupBox1), "Edit_anzAg", 16, 47, 41, 20);
    Edit_size = Named(new QLineEdit(QStringLiteral("6"), GroupBox1), "Edit_size", 16, 71, 41, 20);
    CB_setupMode =
        Named(new QCheckBox(QStringLiteral("setup with origin and ressource cells"), GroupBox1),
              "CB_setupMode", 16, 97, 217, 20);
    CB_setupMode->setChecked(true);
    const TRange agents = ControlRange("agents");
    const TRange cellSize = ControlRange("cell-size");
    UpD_nrAgs =
        Named(new TUpDown(GroupBox1, Edit_anzAg, static_cast<int32_t>(agents.Min),
                          static_cast<int32_t>(agents.Max), 20, StartingPosition("agents"), true),
              "UpD_nrAgs", 57, 47, 16, 20);
    UpD_cellSc = Named(new TUpDown(GroupBox1, Edit_size, static_cast<int32_t>(cellSize.Min),
                                   static_cast<int32_t>(cellSize.Max), 1,
                                   StartingPosition("cell-size"), false),
                       "UpD_cellSc", 57, 71, 16, 20);

    GroupBox2 =
        Named(new TGroupBox(QStringLiteral("timesteps"), Panel1), "GroupBox2", 416, 186, 257, 35);
    lbl_Steps = Named(new TAutoSizeLabel(QStringLiteral("lbl_Steps"), GroupBox2), "lbl_Steps", 104,
                      13, 39, 12);
    lbl_Steps->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    RadioGroup1 = Named(new TRadioGroup(QStringLiteral("sniff chemicals with"), Panel1),
                        "RadioGroup1", 416, 227, 257, 41);
    // The two buttons are children of Panel1, not of the group they lie on: their places count
    // from the panel, and being created after the group they are stacked above it. Sharing a
    // parent is also what makes checking one uncheck the other.
    rb_rulette = Named(new QRadioButton(QStringLiteral("rulette wheel"), Panel1), "rb_rulette", 441,
                       245, 81, 17);
    rb_hill = Named(new QRadioButton(QStringLiteral("hill climbing"), Panel1), "rb_hill", 561, 245,
                    81, 17);
    rb_hill->setChecked(true);

    GroupBox3 =
        Named(new TGroupBox(QStringLiteral("parameter"), Panel1), "GroupBox3", 416, 275, 256, 135);
    const QString blank = QStringLiteral("___");
    Label1 = Named(new TAutoSizeLabel(QStringLiteral("angle threshold :"), GroupBox3), "Label1", 6,
                   22, 76, 12);
    Lbl_B = Named(new TAutoSizeLabel(blank, GroupBox3), "Lbl_B", 88, 22, 15, 12);
    Label3 = Named(new TAutoSizeLabel(QStringLiteral("wiggle threshold :"), GroupBox3), "Label3",
                   130, 22, 81, 12);
    Lbl_wiggle = Named(new TAutoSizeLabel(blank, GroupBox3), "Lbl_wiggle", 219, 23, 15, 12);
    Lbl_strenght = Named(new TAutoSizeLabel(blank, GroupBox3), "Lbl_strenght", 88, 86, 15, 12);
    Label5 = Named(new TAutoSizeLabel(QStringLiteral("mark strenght :"), GroupBox3), "Label5", 6,
                   86, 70, 12);
    Label6 = Named(new TAutoSizeLabel(QStringLiteral("evaporate rate :"), GroupBox3), "Label6", 130,
                   86, 72, 12);
    Lbl_evapo = Named(new TAutoSizeLabel(blank, GroupBox3), "Lbl_evapo", 219, 86, 15, 12);
    TrB_thresh = Named(MakeScrollBar(GroupBox3, "angle"), "TrB_thresh", 6, 40, 115, 17);
    SB_wiggle = Named(MakeScrollBar(GroupBox3, "wiggle"), "SB_wiggle", 130, 41, 115, 17);
    SB_strenght = Named(MakeScrollBar(GroupBox3, "mark"), "SB_strenght", 6, 104, 115, 17);
    SB_evapo = Named(MakeScrollBar(GroupBox3, "evaporation"), "SB_evapo", 130, 105, 115, 17);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // A step often outlasts this interval at larger sizes; missed ticks are not made up, so the
    // steps then follow each other as fast as the event loop allows.
    Timer1->setInterval(1);
    Timer1->setTimerType(Qt::PreciseTimer);
}

void TForm1::SetTabOrder() {
    // Keyboard order: Panel1's children, each group box's children in place of the box.
    QWidget* const order[] = {B_reset,    B_setup,   B_stop,       B_oneStep,  CB_mCent,
                              Edit_anzAg, Edit_size, CB_setupMode, rb_rulette, rb_hill,
                              TrB_thresh, SB_wiggle, SB_strenght,  SB_evapo};
    // Each call puts the second widget right after the first, so the pairs must run in list order:
    // a pair starts from the widget the one before it has placed. Fourteen widgets make thirteen
    // pairs.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// Runs after the controls have their starting values, so setting those called no handler;
// FormCreate calls the ones that fill the labels itself.
void TForm1::WireEvents() {
    connect(B_setup, &QPushButton::clicked, this, &TForm1::B_setupClick);
    connect(B_stop, &QPushButton::clicked, this, &TForm1::B_stopClick);
    connect(B_oneStep, &QPushButton::clicked, this, &TForm1::B_oneStepClick);
    connect(B_reset, &QPushButton::clicked, this, &TForm1::B_resetClick);
    connect(Edit_size, &QLineEdit::textChanged, this, &TForm1::Edit_sizeChange);
    connect(TrB_thresh, &QScrollBar::valueChanged, this, &TForm1::TrB_threshChange);
    connect(SB_wiggle, &QScrollBar::valueChanged, this, &TForm1::SB_wiggleChange);
    connect(SB_strenght, &QScrollBar::valueChanged, this, &TForm1::SB_strenghtChange);
    connect(SB_evapo, &QScrollBar::valueChanged, this, &TForm1::SB_evapoChange);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(ZeichenPanel, &TDrawPanel::MouseDown, this, &TForm1::ZeichenPanelMouseDown);
    connect(ZeichenPanel, &TDrawPanel::MouseMove, this, &TForm1::ZeichenPanelMouseMove);
    connect(ZeichenPanel, &TDrawPanel::MouseUp, this, &TForm1::ZeichenPanelMouseUp);
}

void TForm1::FormCreate() {
    // The state change can reach CentrePanel through changeEvent at once, so Panel1 must exist by
    // now.
    setWindowState(windowState() | Qt::WindowMaximized);
    CentrePanel();
    SetupWorld();
    // The labels still show their blanks. They must be filled before the first step, which reads
    // the mark strength and the evaporation rate from the label texts.
    TrB_threshChange();
    SB_wiggleChange();
    SB_strenghtChange();
    SB_evapoChange();
}

void TForm1::FormResize() {
    CentrePanel();
}

void TForm1::FormDestroy() {
    if (Timer1 != nullptr)
        Timer1->stop();
    // The panel must still exist here, since ClearWorld takes the layers away from it before they
    // are destroyed.
    ClearWorld();
    // Deleting a child also removes it from its parent, so Panel1 will not delete it again. The
    // null pointer tells a later ClearWorld that there is no panel.
    delete ZeichenPanel;
    ZeichenPanel = nullptr;
}

void TForm1::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FormResize();
}

void TForm1::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    // A window manager that changes the frame moves the window inside it.
    CentrePanel();
}

void TForm1::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange)
        CentrePanel();
}

// Only watches the events and leaves their handling to the base class. The first byte of the
// message is the event's code; masking out the sent flag lets both 28 and 156 (28 + 128) count as
// a property change.
bool TForm1::nativeEvent(const QByteArray& EventType, void* Message, qintptr* Result) {
    // An X11 window manager announces a new frame by changing a property of the window, which may
    // come after the resize that the frame belongs to, and no event of the toolkit's follows. The
    // toolkit takes the new frame only once this has returned, so the centring waits for that.
    if (EventType == "xcb_generic_event_t" &&
        (*static_cast<const uint8_t*>(Message) & ~kX11SentEvent) == kX11PropertyNotify)
        QMetaObject::invokeMethod(
            this, [this] { CentrePanel(); }, Qt::QueuedConnection);
    return QWidget::nativeEvent(EventType, Message, Result);
}

QSize TForm1::OuterSize() const {
    // The window system's frame is asked anew: the widget keeps the one it had at the last move
    // or resize.
    if (const QWindow* window = windowHandle())
        return window->frameGeometry().size();
    // Without a native window there is no handle yet, and the widget's own idea of its frame has
    // to do.
    return frameGeometry().size();
}

// The size includes the title bar and borders, while the panel's position counts from the area
// inside them: in a frame 500 high, the panel of 420 goes to y = 40. It must be called again
// whenever the frame or the size changes.
void TForm1::CentrePanel() {
    const QSize outer = OuterSize();
    Panel1->move(Panel1->x(), CentredOffset(outer.height(), Panel1->height()));
    Panel1->move(CentredOffset(outer.width(), Panel1->width()), Panel1->y());
}

void TForm1::SetErrorDisplay(std::function<void(const QString& Message)> Display) {
    ErrorDisplay = std::move(Display);
}

void TForm1::SetSeedSource(TSeedSource Source) {
    Current.Rng.SeedSource = std::move(Source);
}

// Only queues the message, so the caller finishes before a box opens. Several errors raised in one
// handler post one display, which shows them in the order they came.
void TForm1::ShowError(const QString& Message) {
    PendingErrors.append(Message);
    if (ShowingErrors || ErrorsPosted)
        return; // the running or queued display takes it
    ErrorsPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { ShowPendingErrors(); }, Qt::QueuedConnection);
}

void TForm1::ShowPendingErrors() {
    // From here ShowingErrors takes over from ErrorsPosted: an error raised while a box is open
    // joins the list, and the loop below reaches it without a second display being posted.
    ErrorsPosted = false;
    ShowingErrors = true;
    // A box runs its own event loop; errors raised behind it are shown when it has been closed.
    while (!PendingErrors.isEmpty()) {
        const QString message = PendingErrors.takeFirst();
        // With an empty display the message is dropped; it has left the list already, so the loop
        // still ends.
        if (ErrorDisplay)
            ErrorDisplay(message);
    }
    ShowingErrors = false;
    // Cleared only once the list is empty; until then DoStep returns at once.
    StepErrorPending = false;
}

// The numbers come from the spinners' positions, not from the text fields beside them, and the
// panel's present size is passed on for the setup.
TSetupValues TForm1::ReadSetupValues() const {
    TSetupValues values;
    values.CellSize = UpD_cellSc->Position();
    values.SetupMode = CB_setupMode->isChecked();
    values.NumberOfAgents = UpD_nrAgs->Position();
    values.KnowsCenter = CB_mCent->isChecked();
    values.PanelWidth = ZeichenPanel->width();
    values.PanelHeight = ZeichenPanel->height();
    return values;
}

void TForm1::SetupWorld() {
    const TSetupValues values = ReadSetupValues();
    // The qualifier is needed: inside the class the plain name means this method, which would call
    // itself.
    ambrevil::SetupWorld(Current, values);
    // A setup overrides the sniffing method chosen by hand: hill climbing first, then the roulette
    // wheel if the setup mode asks for it, which unchecks the other.
    rb_hill->setChecked(true);
    if (SniffMethodAfterSetup(values.SetupMode) == kRouletteWheel)
        rb_rulette->setChecked(true);
    // Must follow the setup, as the layers of the new world exist only now; without layers the
    // panel gets null pointers.
    ZeichenPanel->SetLayers(Current.CellLayer(), Current.AgentLayer());
    ZeichenPanel->setEnabled(true);
    // A button held down across the setup no longer paints, so a drag begun on the old world does
    // not go on in the new one.
    RightButtonDown = false;
    LeftButtonDown = false;
}

void TForm1::ClearWorld() {
    // The panel lets go of the layers before the world destroys them; the other way round it would
    // be left with dangling pointers.
    if (ZeichenPanel != nullptr)
        ZeichenPanel->SetLayers(nullptr, nullptr);
    Current.ClearWorld();
}

int32_t TForm1::SniffMethod() const {
    if (rb_rulette->isChecked())
        return kRouletteWheel;
    if (rb_hill->isChecked())
        return kHillClimbing;
    return 0;
}

void TForm1::DoStep() {
    // Ticks go on while a step's error waits for its box and while the box is open; each step
    // they ran would end on the same error and stack another box.
    if (StepErrorPending)
        return;
    // The destructor asks for a repaint on every way out below, so a step that ended at a failed
    // read still shows what it had painted. A call turned away above does not repaint.
    struct TEndOfStep {
        TForm1& Form;
        ~TEndOfStep() { Form.ZeichenPanel->update(); }
    } endOfStep{*this};

    const auto fail = [this](const QString& Message) {
        StepErrorPending = true;
        ShowError(Message);
    };
    const auto readRate = [this, &fail]() -> std::optional<TExtended> {
        const QString text = Lbl_evapo->text();
        // The locale must be the one SB_evapoChange writes the label with, or the decimal sign
        // would not be understood.
        const std::optional<TExtended> rate = TextToReal(text, QLocale::system());
        if (!rate)
            fail(InvalidRealMessage(text));
        return rate;
    };
    const auto readMoveValues = [this, &fail]() -> std::optional<StepParameters> {
        const QString text = Lbl_strenght->text();
        const std::optional<int32_t> mark = TextToInt(text);
        if (!mark) {
            fail(InvalidIntegerMessage(text));
            return std::nullopt;
        }
        // The evaporation rate keeps its default, since this step takes it from readRate.
        StepParameters values;
        values.MarkStrength = *mark;
        values.AngleThreshold = TrB_thresh->value();
        values.WiggleThreshold = SB_wiggle->value();
        values.SniffMethod = SniffMethod();
        return values;
    };
    // The label shows the count as the step found it; the step then counts itself.
    const int32_t shown = Current.StepCount;
    // A failed read leaves both the label and the count as they were. After a full first step the
    // label shows 0 while the world's count is 1. No sensing is asked for, so the world's records
    // are stale after a step from the window.
    if (ambrevil::DoStep(Current, readRate, readMoveValues))
        lbl_Steps->SetCaption(QString::number(shown));
}

void TForm1::Timer1Timer() {
    DoStep();
}

void TForm1::B_oneStepClick() {
    DoStep();
}

void TForm1::B_setupClick() {
    // Clearing first takes the old layers from the panel before the setup can replace them.
    ClearWorld();
    SetupWorld();
}

void TForm1::B_stopClick() {
    if (Timer1->isActive())
        Timer1->stop();
    else
        Timer1->start();
}

// Sets the controls only; the world goes on as it is. Agents, cell size, setup mode and the centre
// box count at the next setup, the sniffing method and the four bars from the next step. A bar
// already at its start sends no signal, and its label is right already.
void TForm1::B_resetClick() {
    UpD_nrAgs->SetPosition(StartingPosition("agents"));
    UpD_cellSc->SetPosition(StartingPosition("cell-size"));
    CB_setupMode->setChecked(true);
    CB_mCent->setChecked(false);
    rb_hill->setChecked(true);
    TrB_thresh->setValue(StartingPosition("angle"));
    SB_wiggle->setValue(StartingPosition("wiggle"));
    SB_strenght->setValue(StartingPosition("mark"));
    SB_evapo->setValue(StartingPosition("evaporation"));
}

void TForm1::Edit_sizeChange() {
    // Setting the text calls this again at once; the inner call finds the bound and stops.
    std::optional<int32_t> size = TextToInt(Edit_size->text());
    if (!size) {
        ShowError(InvalidIntegerMessage(Edit_size->text()));
        return;
    }
    if (*size > kLargestCellSizeText)
        Edit_size->setText(QString::number(kLargestCellSizeText));
    // Read again because the text may have just been replaced: 25 has become 10 by now, while 0
    // passes unchanged and becomes 1 below.
    size = TextToInt(Edit_size->text());
    if (!size) {
        ShowError(InvalidIntegerMessage(Edit_size->text()));
        return;
    }
    if (*size < kSmallestCellSizeText)
        Edit_size->setText(QString::number(kSmallestCellSizeText));
}

void TForm1::TrB_threshChange() {
    Lbl_B->SetCaption(DegreesText(TrB_thresh->value()));
}

void TForm1::SB_wiggleChange() {
    Lbl_wiggle->SetCaption(DegreesText(SB_wiggle->value()));
}

void TForm1::SB_strenghtChange() {
    Lbl_strenght->SetCaption(QString::number(SB_strenght->value()));
}

// The bar counts hundredths, so position 50 is written as a rate of 0.5. This text is more than
// display: the step reads its rate back from it.
void TForm1::SB_evapoChange() {
    Lbl_evapo->SetCaption(RealToText(SB_evapo->value() / 100.0, QLocale::system()));
}

// A press only notes the button and paints nothing; painting starts with the first move. Other
// buttons are ignored.
void TForm1::ZeichenPanelMouseDown(Qt::MouseButton Button, int, int) {
    if (Button == Qt::RightButton)
        RightButtonDown = true;
    else if (Button == Qt::LeftButton)
        LeftButtonDown = true;
}

void TForm1::ZeichenPanelMouseMove(int X, int Y) {
    if (RightButtonDown || LeftButtonDown)
        PaintCell(X, Y);
}

// Releasing any button ends the painting for both, even if the other one is still held.
void TForm1::ZeichenPanelMouseUp(Qt::MouseButton, int, int) {
    RightButtonDown = false;
    LeftButtonDown = false;
}

void TForm1::PaintCell(int X, int Y) {
    ambrevil::PaintCell(Current, X, Y, LeftButtonDown, RightButtonDown);
    // Only schedules a repaint, so several quick moves can share one.
    ZeichenPanel->update();
}

} // namespace ambrevil::ui
