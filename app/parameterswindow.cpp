/*
 * Shows the model's parameters as rows of widgets and keeps rows, model and picture in step.
 * Declaring or removing a name changes the model first, then the rows, then calls Recompiled,
 * which reports the compile result and redraws. The slider, a typed value and play all go through
 * SetValue, which writes row and model and leaves the redraw to its caller. When the model's names
 * change elsewhere, ShowCompileResult lets FollowModel rebuild the rows. While an animation is
 * being written, AnimationOutput holds its name and blocks a second one.
 */
#include "app/parameterswindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "app/animationjob.h"
#include "app/chromaplaneapplication.h"
#include "app/rendercoordinator.h"
#include "app/renderprogress.h"
#include "app/statusfields.h"
#include "model/chromaplane.h"
#include "model/parametertext.h"

// What the window asks of the model's parameters, in one place. The window knows a parameter
// by its name; the model by its index, which moves when one before it is removed.
namespace {

// An empty result means that the name may be declared; otherwise it is the reason against it.
std::string CanDeclare(const Chromaplane& model, const QString& name) {
  return model.Parameters().CheckName(name.toStdString());
}

// Declares name with the value 0 and compiles the formula again; "" or why not.
std::string DeclareParameter(Chromaplane& model, const QString& name) {
  return model.DeclareParameter(name.toStdString());
}

// The name must be one that the model holds, since the result of Find is passed on as it is.
void RemoveParameter(Chromaplane& model, const QString& name) {
  model.RemoveParameter(model.Parameters().Find(name.toStdString()));
}

void SetParameterValue(Chromaplane& model, const QString& name, Complex value) {
  model.SetParameterValue(model.Parameters().Find(name.toStdString()), value);
}

// A copy in the model's order, which FollowModel first compares with the rows and then builds them
// from.
std::vector<std::pair<QString, Complex>> ModelParameters(const Chromaplane& model) {
  std::vector<std::pair<QString, Complex>> list;
  const ParameterSet& set = model.Parameters();
  for (int32_t k = 0; k < set.Count(); ++k)
    list.emplace_back(QString::fromStdString(set.Name(k)), set.Value(k));
  return list;
}

// ShowCompileResult compares the start of the compiler's message with this text, so both must be
// worded alike or no name is offered.
constexpr const char* UnknownSymbol = "unknown symbol:";

// Values are written and read as the command line's --param writes and reads them.
QString ValueText(Complex value) {
  return QString::fromStdString(WriteParameterValue(value));
}

bool ReadValue(const QString& text, Complex* value) {
  return ReadParameterValue(text.trimmed().toStdString(), value);
}

// A reason of the model's as a sentence.
QString Sentence(const std::string& reason) {
  // For example, "name is taken" becomes "Name is taken."
  QString text = QString::fromStdString(reason);
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text + QLatin1Char('.');
}

// The formula's own spelling of the identifier that the compiler reports (in capitals) as
// unknown, so that "Declare a" offers the name the user typed.
QString SpelledInFormula(const QString& formula, const QString& upper) {
  // Words start with a letter and may go on with digits and underscores. With "z^3 - ab" and "AB",
  // z does not match, 3 is passed over and "ab" is returned. The first match wins if the formula
  // spells the name in several ways.
  int i = 0;
  while (i < formula.size()) {
    if (!formula[i].isLetter()) {
      ++i;
      continue;
    }
    int end = i;
    while (end < formula.size() &&
           (formula[end].isLetterOrNumber() || formula[end] == QLatin1Char('_')))
      ++end;
    const QString word = formula.mid(i, end - i);
    if (word.toUpper() == upper) return word;
    // Going on after the whole word keeps the b of "ab" from being taken for a name of its own.
    i = end;
  }
  return upper;
}

}  // namespace

// One parameter with its widgets. The handlers connected in AddRow hold a reference to the Row, so
// it must stay at one address; that is why Rows keeps pointers and not the rows themselves.
struct ParametersWindow::Row {
  QString Name;
  // The same value as the model's; SetValue writes both.
  Complex Value{0.0, 0.0};
  Complex Minimum{0.0, 0.0};
  Complex Maximum{1.0, 0.0};
  double Phase = 0.0;  // where play is, in sweeps from the minimum (0..1, or 0..2 when bouncing)
  QLabel* NameLabel = nullptr;
  QLineEdit* ValueEdit = nullptr;
  QLineEdit* MinEdit = nullptr;
  QLineEdit* MaxEdit = nullptr;
  QSlider* Slider = nullptr;
  QToolButton* Play = nullptr;
  QToolButton* RemoveButton = nullptr;

  // The widgets are children of the window, but a removed row must take them away at once. A
  // deleted child leaves its parent and its layout, so the window does not delete it again, and
  // its connections end with it.
  ~Row() {
    for (QWidget* w : std::initializer_list<QWidget*>{NameLabel, ValueEdit, MinEdit, Slider,
                                                      MaxEdit, Play, RemoveButton})
      delete w;
  }
};

ParametersWindow::ParametersWindow(Chromaplane& model, RenderCoordinator* render,
                                   StatusFields* status, QWidget* mainWindow, QMenu* panelMenu)
    : QWidget(mainWindow, Qt::Window),
      ShowAction(new QAction(QStringLiteral("&Parameters\u2026"), mainWindow)),
      UnknownLabel(new QLabel(this)),
      DeclareButton(new QPushButton(this)),
      NewName(new QLineEdit(this)),
      AddButton(new QPushButton(QStringLiteral("Add"), this)),
      Message(new QLabel(this)),
      Mode(new QComboBox(this)),
      Seconds(new QDoubleSpinBox(this)),
      SaveAnimationButton(new QPushButton(QStringLiteral("Save animation\u2026"), this)),
      Animations(new AnimationJob(this)),
      AnimationProgress(new RenderProgress(this, Animations)),
      Model(model),
      Render(render),
      Status(status),
      MainWindow(mainWindow),
      RowsLayout(new QGridLayout),
      EmptyHint(new QLabel(this)) {
  setObjectName(QStringLiteral("ParametersWindow"));
  setWindowTitle(QStringLiteral("Parameters"));

  ShowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  ShowAction->setShortcutContext(Qt::WindowShortcut);
  connect(ShowAction, &QAction::triggered, this, &ParametersWindow::ShowBeside);
  mainWindow->addAction(ShowAction);
  // Before the window's own entries, which stay last: they start at the menu's last separator.
  QAction* windowPart = nullptr;
  // Without a separator in the menu windowPart stays null, and both inserts then append at the
  // end.
  for (QAction* action : panelMenu->actions())
    if (action->isSeparator()) windowPart = action;
  panelMenu->insertSeparator(windowPart);
  panelMenu->insertAction(windowPart, ShowAction);

  auto* declareLine = new QHBoxLayout;
  declareLine->addWidget(UnknownLabel, 1);
  declareLine->addWidget(DeclareButton);
  UnknownLabel->hide();
  DeclareButton->hide();
  // UnknownName is read at the click, so the button declares the name found by the latest compile.
  connect(DeclareButton, &QPushButton::clicked, this, [this] { Declare(UnknownName); });

  EmptyHint->setText(
      QStringLiteral("No parameters yet. Use a name such as a in the formula (z^3 - a) and "
                     "declare it here, or add one below."));
  EmptyHint->setWordWrap(true);
  // Column heads over the rows; the rows start at grid row 1.
  const std::pair<int, const char*> heads[] = {{1, "Value"}, {2, "Minimum"}, {4, "Maximum"}};
  // Columns 0 and 3 hold the name and the slider and have no head; the numbers must fit the order
  // in which AddRow places its widgets.
  for (const auto& [column, text] : heads) {
    auto* head = new QLabel(QString::fromLatin1(text), this);
    head->setObjectName(QStringLiteral("ColumnHead"));
    RowsLayout->addWidget(head, 0, column);
  }
  // The slider's column takes the spare width when the window grows.
  RowsLayout->setColumnStretch(3, 1);

  auto* addLine = new QHBoxLayout;
  NewName->setPlaceholderText(QStringLiteral("name"));
  NewName->setMaximumWidth(120);
  addLine->addWidget(new QLabel(QStringLiteral("New parameter:"), this));
  addLine->addWidget(NewName);
  addLine->addWidget(AddButton);
  addLine->addStretch(1);
  // The field is emptied only on success, so that a refused name can be corrected.
  auto add = [this] {
    if (Declare(NewName->text().trimmed())) NewName->clear();
  };
  connect(AddButton, &QPushButton::clicked, this, add);
  connect(NewName, &QLineEdit::returnPressed, this, add);
  Message->setWordWrap(true);
  Message->hide();

  auto* playLine = new QHBoxLayout;
  // Sweep and Tick ask for index 1 to mean Bounce, so the order of these two entries matters.
  Mode->addItem(QStringLiteral("Loop"));
  Mode->addItem(QStringLiteral("Bounce"));
  // The lower limit also keeps Tick from dividing by zero.
  Seconds->setRange(0.1, 600.0);
  Seconds->setDecimals(1);
  Seconds->setSingleStep(0.5);
  Seconds->setValue(DefaultSeconds);
  Seconds->setSuffix(QStringLiteral(" s"));
  Seconds->setToolTip(QStringLiteral("Seconds from the minimum to the maximum"));
  playLine->addWidget(new QLabel(QStringLiteral("Play:"), this));
  playLine->addWidget(Mode);
  playLine->addWidget(new QLabel(QStringLiteral("sweep in"), this));
  playLine->addWidget(Seconds);
  playLine->addStretch(1);
  playLine->addWidget(SaveAnimationButton);
  // There are no rows yet; ShowEmptyHint enables the button once there is one.
  SaveAnimationButton->setEnabled(false);
  connect(SaveAnimationButton, &QPushButton::clicked, this,
          [this] { ChromaplaneApplication::Guarded([this] { SaveAnimation(); }); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(declareLine);
  layout->addWidget(EmptyHint);
  layout->addLayout(RowsLayout);
  layout->addLayout(addLine);
  layout->addWidget(Message);
  layout->addStretch(1);
  layout->addLayout(playLine);
  resize(560, 260);

  PlayTimer.setInterval(TickMs);
  connect(&PlayTimer, &QTimer::timeout, this, &ParametersWindow::Tick);
  // Runs after pictures too, also during play; FollowModel leaves the rows alone while the names
  // agree, so play goes on.
  connect(Render, &RenderCoordinator::Rendered, this, &ParametersWindow::ShowCompileResult);
}

// The job is a child and would be deleted only by the QWidget base, after this class's members are
// gone, so it is stopped here first.
ParametersWindow::~ParametersWindow() {
  Animations->Stop();
}

void ParametersWindow::ShowBeside() {
  if (!Placed) {
    Placed = true;
    // Right of the main window where the screen has room, else left of it.
    const QRect main = MainWindow->frameGeometry();
    const QRect screen = MainWindow->screen() != nullptr ? MainWindow->screen()->availableGeometry()
                                                         : QRect(0, 0, 1280, 1024);
    // QRect::right() is the last column inside, hence the 1. On a screen 1280 wide, a main window
    // at 600 with width 400 ends at 999. This window, 560 wide, would reach 1560 from x = 1000, so
    // it goes to 600 - 560 - 1 = 39. If the left has no room either, it starts at the screen's
    // left edge.
    int x = main.right() + 1;
    if (x + width() > screen.right()) x = std::max(screen.left(), main.left() - width() - 1);
    move(x, main.top());
  }
  // Brings the rows up to date before the window becomes visible.
  ShowCompileResult();
  show();
  raise();
  activateWindow();
}

bool ParametersWindow::Declare(const QString& name) {
  const std::string why = DeclareParameter(Model, name);
  if (!why.empty()) {
    Message->setText(QStringLiteral("Cannot declare: %1").arg(Sentence(why)));
    Message->show();
    return false;
  }
  Message->hide();
  // The row must exist before Recompiled, or FollowModel would find a name without a row and
  // rebuild them all, losing ranges and play. Also, name may refer to UnknownName itself, which
  // ShowCompileResult clears, so it must not be used after that call.
  AddRow(name, Complex{0.0, 0.0});
  Recompiled();
  return true;
}

void ParametersWindow::Remove(int row) {
  if (row < 0 || row >= RowCount()) return;
  // The name is needed for the model, so the row is erased afterwards.
  RemoveParameter(Model, Rows[row]->Name);
  Rows.erase(Rows.begin() + row);
  // Deleting a checked play button emits no toggled, so PlayToggled does not stop the timer when
  // the last playing row goes.
  if (std::none_of(Rows.begin(), Rows.end(), [](const auto& r) { return r->Play->isChecked(); }))
    StopPlay();
  ShowEmptyHint();
  Recompiled();
}

void ParametersWindow::AddRow(const QString& name, Complex value) {
  auto row = std::make_unique<Row>();
  // r stays valid after the pointer moves into Rows, since the Row itself does not move.
  Row& r = *row;
  r.Name = name;
  r.Value = value;
  r.NameLabel = new QLabel(name, this);
  r.NameLabel->setMinimumWidth(40);
  r.ValueEdit = new QLineEdit(ValueText(value), this);
  r.ValueEdit->setToolTip(QStringLiteral("Value: RE or RE,IM"));
  r.ValueEdit->setFixedWidth(110);
  r.MinEdit = new QLineEdit(ValueText(r.Minimum), this);
  r.MinEdit->setToolTip(QStringLiteral("Slider minimum: RE or RE,IM"));
  r.MinEdit->setFixedWidth(60);
  r.Slider = new QSlider(Qt::Horizontal, this);
  r.Slider->setRange(0, SliderSteps);
  r.Slider->setMinimumWidth(140);
  r.MaxEdit = new QLineEdit(ValueText(r.Maximum), this);
  r.MaxEdit->setToolTip(QStringLiteral("Slider maximum: RE or RE,IM"));
  r.MaxEdit->setFixedWidth(60);
  r.Play = new QToolButton(this);
  r.Play->setText(QStringLiteral("Play"));
  r.Play->setCheckable(true);
  r.Play->setToolTip(QStringLiteral("Play: move the value from the minimum to the maximum"));
  r.RemoveButton = new QToolButton(this);
  r.RemoveButton->setText(QStringLiteral("\u00d7"));
  r.RemoveButton->setToolTip(QStringLiteral("Remove %1").arg(name));
  // The heads make this 1 for the first row. The count does not shrink when a row goes, so a new
  // row gets a fresh line below the old ones.
  const int gridRow = RowsLayout->rowCount();
  int column = 0;
  for (QWidget* w : std::initializer_list<QWidget*>{r.NameLabel, r.ValueEdit, r.MinEdit, r.Slider,
                                                    r.MaxEdit, r.Play, r.RemoveButton})
    RowsLayout->addWidget(w, gridRow, column++);

  connect(r.Slider, &QSlider::valueChanged, this,
          [this, &r](int position) { SliderMoved(r, position); });
  // editingFinished also comes when the field merely loses the focus, so the handlers must cope
  // with unchanged text.
  connect(r.ValueEdit, &QLineEdit::editingFinished, this, [this, &r] { ValueTyped(r); });
  connect(r.MinEdit, &QLineEdit::editingFinished, this, [this, &r] { RangeTyped(r); });
  connect(r.MaxEdit, &QLineEdit::editingFinished, this, [this, &r] { RangeTyped(r); });
  connect(r.Play, &QToolButton::toggled, this, [this, &r](bool on) { PlayToggled(r, on); });
  connect(r.RemoveButton, &QToolButton::clicked, this, [this, &r] {
    for (int i = 0; i < RowCount(); ++i)
      if (Rows[i].get() == &r) Remove(i);
  });

  Rows.push_back(std::move(row));
  // Puts the slider where the value lies: 0 in the starting range from 0 to 1 gives position 0.
  RangeTyped(r);
  ShowEmptyHint();
}

// The minimum and maximum live only in the rows and are lost here; rows built later start again
// with 0 and 1.
void ParametersWindow::ClearRows() {
  StopPlay();
  Rows.clear();
  ShowEmptyHint();
}

AnimationSweep ParametersWindow::Sweep() const {
  AnimationSweep sweep;
  const bool anyPlays =
      std::any_of(Rows.begin(), Rows.end(), [](const auto& r) { return r->Play->isChecked(); });
  // With no row playing every row is swept; otherwise those that do not play are left out and keep
  // the model's value.
  for (const auto& row : Rows)
    if (!anyPlays || row->Play->isChecked())
      sweep.Sweeps.push_back({row->Name.toStdString(), row->Minimum, row->Maximum});
  sweep.Fps = DefaultAnimationFps;
  // 4 s at 30 frames a second give 120 frames. The floor of 2 leaves a frame for each end of the
  // sweep.
  sweep.Frames =
      std::max(2, static_cast<int32_t>(std::lround(Seconds->value() * DefaultAnimationFps)));
  sweep.Bounce = Mode->currentIndex() == 1;
  return sweep;
}

void ParametersWindow::SaveAnimation() {
  if (!AnimationOutput.isEmpty() || Rows.empty()) return;
  // The formats that chromaplane-cli animate writes, told apart by the name's ending.
  const QStringList filters = {
      QStringLiteral("MP4 video, H.264 (*.mp4)"), QStringLiteral("WebM video, VP9 (*.webm)"),
      QStringLiteral("Animated GIF (*.gif)"), QStringLiteral("Folder of PNG frames (*)")};
  // Must stay in the order of filters, because the chosen filter's index picks the ending.
  const QStringList endings = {QStringLiteral(".mp4"), QStringLiteral(".webm"),
                               QStringLiteral(".gif"), QStringLiteral("/")};
  QString filter = filters.front();
  QString output =
      QFileDialog::getSaveFileName(this, QStringLiteral("Save animation"),
                                   QDir::current().filePath(QStringLiteral("Chromaplane.mp4")),
                                   filters.join(QStringLiteral(";;")), &filter);
  if (output.isEmpty()) return;
  // A filter that is not in the list has index -1, which becomes 0 and so ".mp4".
  const QString ending = endings[std::max<qsizetype>(0, filters.indexOf(filter))];
  // A known ending that was typed wins over the filter: "wave.webm" stays so under the MP4 filter,
  // while "wave" under the GIF filter becomes "wave.gif". For the folder filter a closing slash
  // marks the output as a folder.
  if (ending == QLatin1String("/")) {
    if (!output.endsWith(QLatin1Char('/'))) output += QLatin1Char('/');
  } else if (!output.endsWith(ending, Qt::CaseInsensitive) &&
             !std::any_of(endings.begin(), endings.end(), [&](const QString& e) {
               return output.endsWith(e, Qt::CaseInsensitive);
             })) {
    output += ending;
  }
  SaveAnimationTo(output);
}

bool ParametersWindow::SaveAnimationTo(const QString& output) {
  if (!AnimationOutput.isEmpty() || Rows.empty()) return false;
  // The frames are not searched for zeros and poles: they neither show nor claim the marks.
  PictureLook look = Render->Look();
  look.Roots = false;
  AnimationRequest request{Model, look, {}, Sweep(), QFile::encodeName(output).toStdString()};
  request.Picture.Width = AnimationWidth;
  request.Ticket = 1;
  // Marks the writing as begun before the job is asked, so that a further call returns false.
  AnimationOutput = output;
  SaveAnimationButton->setEnabled(false);
  Message->hide();
  // Connected before the request, so that the result finds its handler, and for one result only,
  // since each run connects again with its own output.
  connect(
      Animations, &AnimationJob::Written, this,
      [this, output](PictureResult result, const QString& error) {
        AnimationWritten(result, error, output);
      },
      Qt::SingleShotConnection);
  // Reads request.Sweep, so it must come before request is moved into the job.
  AnimationProgress->BeginWork(QStringLiteral("Writing %1 frames to %2\u2026")
                                   .arg(AnimationLength(request.Sweep))
                                   .arg(output));
  Animations->Request(std::move(request));
  return true;
}

void ParametersWindow::AnimationWritten(PictureResult result, const QString& error,
                                        const QString& output) {
  AnimationProgress->End();
  // Cleared before ShowEmptyHint, which enables the save button only while AnimationOutput is
  // empty. The message below uses output, the handler's own copy.
  AnimationOutput.clear();
  ShowEmptyHint();
  switch (result) {
    case PictureResult::Done:
      Message->setText(QStringLiteral("Animation saved to \"%1\"").arg(output));
      Message->show();
      break;
    case PictureResult::Cancelled:
      Message->setText(QStringLiteral("Animation cancelled"));
      Message->show();
      break;
    case PictureResult::Failed: ChromaplaneApplication::ShowException(error); break;
  }
}

// Sets all that depends on whether there are rows, the save button included; to be called after a
// change to Rows or AnimationOutput.
void ParametersWindow::ShowEmptyHint() {
  EmptyHint->setVisible(Rows.empty());
  for (QLabel* head : findChildren<QLabel*>(QStringLiteral("ColumnHead")))
    head->setVisible(!Rows.empty());
  SaveAnimationButton->setEnabled(!Rows.empty() && AnimationOutput.isEmpty());
}

// The model compiled its formula again with the parameters it now has.
void ParametersWindow::Recompiled() {
  // Without an error the status gets an empty text, which replaces an earlier message.
  Status->ShowCompileResult(
      Model.Compiler.Error ? QString::fromStdU16String(Model.Compiler.ErrorMessage) : QString());
  ShowCompileResult();
  Render->Redraw();
}

// Both parts move by the same fraction: position 250 between 0,0 and 1,2 gives t = 0.25 and the
// value 0.25,0.5.
Complex ParametersWindow::AtPosition(const Row& row, double position) const {
  const double t = position / SliderSteps;
  return Complex{row.Minimum.re + (row.Maximum.re - row.Minimum.re) * t,
                 row.Minimum.im + (row.Maximum.im - row.Minimum.im) * t};
}

// Neither moves the slider nor redraws, so that Tick can set several rows for one picture. setText
// does not emit editingFinished, so ValueTyped is not called back.
void ParametersWindow::SetValue(Row& row, Complex value) {
  row.Value = value;
  row.ValueEdit->setText(ValueText(value));
  SetParameterValue(Model, row.Name, value);
}

void ParametersWindow::SliderMoved(Row& row, int position) {
  SetValue(row, AtPosition(row, position));
  Render->Redraw();
}

void ParametersWindow::ValueTyped(Row& row) {
  Complex value{0.0, 0.0};
  if (!ReadValue(row.ValueEdit->text(), &value)) {
    Message->setText(
        QStringLiteral("A value is RE or RE,IM in C notation, such as 0.5 or 0.5,-1."));
    Message->show();
    // Puts back the last value taken, so that the field does not show something the model lacks.
    row.ValueEdit->setText(ValueText(row.Value));
    return;
  }
  Message->hide();
  // Leaving the field without a change ends here and costs no picture.
  if (value.re == row.Value.re && value.im == row.Value.im) return;
  SetValue(row, value);
  // A value outside the range is kept as typed; the slider just stops at the nearest point.
  RangeTyped(row);
  Render->Redraw();
}

// The slider shows where the value lies between the minimum and the maximum (the nearest
// point of that segment); moving it puts the value on the segment.
void ParametersWindow::RangeTyped(Row& row) {
  Complex minimum = row.Minimum, maximum = row.Maximum;
  // If the minimum cannot be read, the maximum is not read either; it keeps the row's value, and
  // its field is set back to that below.
  if (!ReadValue(row.MinEdit->text(), &minimum) || !ReadValue(row.MaxEdit->text(), &maximum)) {
    Message->setText(QStringLiteral("A minimum or maximum is RE or RE,IM in C notation."));
    Message->show();
  }
  row.Minimum = minimum;
  row.Maximum = maximum;
  row.MinEdit->setText(ValueText(minimum));
  row.MaxEdit->setText(ValueText(maximum));
  // Projects the value onto the line from minimum to maximum. With 0 to 2 and the value 0.5, t =
  // 0.5 * 2 / 4 = 0.25, which is position 250. With 0,0 to 1,1 and the value 1,0, t = 1 / 2, which
  // is position 500. Equal ends have length 0 and leave t at 0.
  const double dre = maximum.re - minimum.re, dim = maximum.im - minimum.im;
  const double length = dre * dre + dim * dim;
  double t = 0.0;
  if (length > 0.0)
    t = ((row.Value.re - minimum.re) * dre + (row.Value.im - minimum.im) * dim) / length;
  // Huge or infinite ends can make t a NaN, which clamp would let through to lround.
  t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0);
  // Without the blocker SliderMoved would answer and replace the value with the point on the
  // segment, so a typed 5 in the range 0 to 1 would become 1.
  const QSignalBlocker quiet(row.Slider);
  row.Slider->setValue(static_cast<int>(std::lround(t * SliderSteps)));
}

void ParametersWindow::PlayToggled(Row& row, bool on) {
  row.Play->setText(on ? QStringLiteral("Stop") : QStringLiteral("Play"));
  if (on) {
    // Play goes on from where the slider stands, upwards, also when a bounce was stopped on its
    // way down.
    row.Phase = static_cast<double>(row.Slider->value()) / SliderSteps;
    // A row that joins others leaves the clock running; starting it again would take the time
    // since the last tick from them.
    if (!PlayTimer.isActive()) {
      PlayClock.start();
      PlayTimer.start();
    }
    return;
  }
  // The button is already unchecked when toggled arrives, so this row no longer counts as playing.
  if (std::none_of(Rows.begin(), Rows.end(), [](const auto& r) { return r->Play->isChecked(); }))
    PlayTimer.stop();
}

// Play moves by the time that has passed, so a slow picture makes it skip, not lag.
void ParametersWindow::Tick() {
  const double seconds = PlayClock.restart() / 1000.0;
  const bool bounce = Mode->currentIndex() == 1;
  // The part of a sweep that has passed: 16 ms of 4 s is 0.004, or 4 of the 1000 slider positions.
  const double step = seconds / Seconds->value();
  for (auto& row : Rows) {
    if (!row->Play->isChecked()) continue;
    // A loop wraps at 1, so 0.998 + 0.004 becomes 0.002. A bounce wraps at 2, and its second half
    // runs backwards: phase 1.3 gives t = 0.7 and position 700. Phase keeps the fraction that
    // rounding to a position drops, so slow sweeps do not drift.
    row->Phase = std::fmod(row->Phase + step, bounce ? 2.0 : 1.0);
    const double t = row->Phase > 1.0 ? 2.0 - row->Phase : row->Phase;
    const int position = static_cast<int>(std::lround(t * SliderSteps));
    {
      // Keeps SliderMoved from redrawing for each row; the one Redraw after the loop serves them
      // all.
      const QSignalBlocker quiet(row->Slider);
      row->Slider->setValue(position);
    }
    SetValue(*row, AtPosition(*row, position));
  }
  Render->Redraw();
}

void ParametersWindow::StopPlay() {
  PlayTimer.stop();
  for (auto& row : Rows) {
    // PlayToggled is kept out, so the button's text is set here as well.
    const QSignalBlocker quiet(row->Play);
    row->Play->setChecked(false);
    row->Play->setText(QStringLiteral("Play"));
  }
}

void ParametersWindow::closeEvent(QCloseEvent* event) {
  StopPlay();
  QWidget::closeEvent(event);
}

// Covers the window being hidden without being closed; after a close StopPlay finds nothing left
// to stop.
void ParametersWindow::hideEvent(QHideEvent* event) {
  StopPlay();
  QWidget::hideEvent(event);
}

void ParametersWindow::Restore(const ParameterSet& parameters) {
  Model.SetParameters(parameters);
  // FollowModel compares names and not values, so rows with the same names would keep their old
  // values if they were not cleared first.
  ClearRows();
  ShowCompileResult();
}

// The rows name the model's parameters in its order, also after a change that did not come
// from this window.
void ParametersWindow::FollowModel() {
  const auto parameters = ModelParameters(Model);
  bool same = parameters.size() == Rows.size();
  // With different counts same is already false and the loop does not run, so Rows[k] exists
  // whenever it is read.
  for (size_t k = 0; same && k < parameters.size(); ++k)
    same = parameters[k].first == Rows[k]->Name;
  if (same) return;
  ClearRows();
  for (const auto& [name, value] : parameters) AddRow(name, value);
}

void ParametersWindow::ShowCompileResult() {
  FollowModel();
  // Cleared first, so that a name from an earlier compile is not offered once the formula knows
  // it.
  UnknownName.clear();
  const QString message =
      Model.Compiler.Error ? QString::fromStdU16String(Model.Compiler.ErrorMessage) : QString();
  if (message.startsWith(QLatin1String(UnknownSymbol))) {
    // "unknown symbol: AB" leaves "AB", which the formula's own text turns back into "ab".
    const QString upper = message.mid(static_cast<int>(std::strlen(UnknownSymbol))).trimmed();
    const QString name = SpelledInFormula(QString::fromStdU16String(Model.Compiler.Source), upper);
    // A name that the model would refuse is not offered; the status still shows the compiler's
    // message.
    if (CanDeclare(Model, name).empty()) UnknownName = name;
  }
  const bool offer = !UnknownName.isEmpty();
  if (offer) {
    UnknownLabel->setText(
        QStringLiteral("The formula uses %1, which is not declared.").arg(UnknownName));
    DeclareButton->setText(QStringLiteral("Declare %1").arg(UnknownName));
  }
  UnknownLabel->setVisible(offer);
  DeclareButton->setVisible(offer);
}

// Here and in the functions below row must lie between 0 and RowCount() - 1; unlike Remove, they
// do not check it.
QString ParametersWindow::Name(int row) const {
  return Rows[row]->Name;
}
Complex ParametersWindow::Value(int row) const {
  return Rows[row]->Value;
}
// The widgets returned here and below belong to the row and are deleted with it, also when
// FollowModel or Restore rebuilds the rows, so a caller should not keep the pointers.
QLineEdit* ParametersWindow::ValueField(int row) const {
  return Rows[row]->ValueEdit;
}
QLineEdit* ParametersWindow::MinimumField(int row) const {
  return Rows[row]->MinEdit;
}
QLineEdit* ParametersWindow::MaximumField(int row) const {
  return Rows[row]->MaxEdit;
}
QSlider* ParametersWindow::Slider(int row) const {
  return Rows[row]->Slider;
}
QToolButton* ParametersWindow::PlayButton(int row) const {
  return Rows[row]->Play;
}
