#ifndef CHROMAPLANE_APP_PARAMETERSWINDOW_H
#define CHROMAPLANE_APP_PARAMETERSWINDOW_H

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "formula/complex.h"
#include "formula/parameters.h"

class AnimationJob;
class Chromaplane;
class RenderProgress;
struct AnimationSweep;
enum class PictureResult;
class QAction;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;
class RenderCoordinator;
class StatusFields;

// The Parameters window, beside the main one: one row per parameter that the formula may use,
// with its value (RE or RE,IM), a slider between an editable minimum and maximum (0 and 1 to
// start with) and a play button; below them how play runs (loop or bounce, seconds from the
// minimum to the maximum) and "Save animation…".
//
// Declaring a name (a name the formula does not know, offered as "Declare NAME", or one typed
// under the rows) compiles the formula again, once. A slider, a value typed or play changes the
// value only: nothing is compiled, and the panel draws the new picture as exploring does, a
// coarse one first while pictures are slow. Play stops when the window closes. Nothing of the
// window is kept between runs, so a user who never opens it sees the program as before.
class ParametersWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int SliderSteps = 1000;  // slider positions from the minimum to the maximum
  static constexpr int TickMs = 16;         // how often play moves the values: about 60 a second
  static constexpr double DefaultSeconds = 4.0;   // one sweep: 120 frames at 30 a second
  static constexpr int32_t AnimationWidth = 512;  // the panel's picture

  // Works on model, whose compiled formula the panel shows through render; the compiler's
  // message goes to status. Its show command goes on mainWindow (Ctrl+P) and into panelMenu,
  // before the window's own entries.
  ParametersWindow(Chromaplane& model, RenderCoordinator* render, StatusFields* status,
                   QWidget* mainWindow, QMenu* panelMenu);
  ~ParametersWindow() override;

  QAction* ShowAction;  // "&Parameters…", Ctrl+P
  QLabel* UnknownLabel;
  QPushButton* DeclareButton;  // "Declare NAME": shown while the formula names NAME undeclared
  QLineEdit* NewName;
  QPushButton* AddButton;
  QLabel* Message;  // why a name could not be declared or a value was not taken
  QComboBox* Mode;  // "Loop" or "Bounce"
  QDoubleSpinBox* Seconds;
  QPushButton* SaveAnimationButton;

  // Shows the window beside mainWindow (the first time) and brings it to the front.
  void ShowBeside();

  // Declares name as a parameter with the value 0 and compiles the formula again. False, with
  // the reason in Message, when the model refuses the name.
  bool Declare(const QString& name);
  // Takes the parameter off the model and the window, and compiles the formula again.
  void Remove(int row);

  // Asks for a file (.mp4, .webm, .gif) or a folder of PNG frames and writes the animation of
  // the window's settings there (SaveAnimationTo).
  void SaveAnimation();
  // Writes what chromaplane-cli animate writes for the window's settings (Sweep) at
  // ScreenWidth, in the look the panel shows, to output (a file, or a folder name ending in
  // "/"), off the window's thread, with the progress dialog and Cancel of a save. False, doing
  // nothing, while an animation is being written or without parameters.
  bool SaveAnimationTo(const QString& output);
  // The sweep that play shows: the parameters that play (all, when none does) from their
  // minimum to their maximum, in the seconds of a sweep at 30 frames a second, bouncing when
  // play bounces.
  AnimationSweep Sweep() const;
  AnimationJob* Animations;
  RenderProgress* AnimationProgress;

  // Some parameter plays: its value moves every TickMs.
  bool Playing() const { return PlayTimer.isActive(); }

  int RowCount() const { return static_cast<int>(Rows.size()); }
  QString Name(int row) const;
  Complex Value(int row) const;
  QLineEdit* ValueField(int row) const;
  QLineEdit* MinimumField(int row) const;
  QLineEdit* MaximumField(int row) const;
  QSlider* Slider(int row) const;
  QToolButton* PlayButton(int row) const;

  // An opened picture's parameters replace the model's (compiling its formula again), and the
  // rows follow them.
  void Restore(const ParameterSet& parameters);
  // The compiled formula changed: offers to declare the name it does not know, if any, and the
  // rows follow the model's parameters where they were changed elsewhere.
  void ShowCompileResult();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Row;

  void AddRow(const QString& name, Complex value);
  void ClearRows();
  void FollowModel();
  void Recompiled();
  void SetValue(Row& row, Complex value);
  void SliderMoved(Row& row, int position);
  void ValueTyped(Row& row);
  void RangeTyped(Row& row);
  void PlayToggled(Row& row, bool on);
  void Tick();
  void StopPlay();
  void ShowEmptyHint();
  Complex AtPosition(const Row& row, double position) const;
  void AnimationWritten(PictureResult result, const QString& error, const QString& output);

  Chromaplane& Model;
  RenderCoordinator* Render;
  StatusFields* Status;
  QWidget* MainWindow;
  QGridLayout* RowsLayout;  // a head line, then one line per parameter
  QLabel* EmptyHint;
  std::vector<std::unique_ptr<Row>> Rows;
  QString UnknownName;  // as the formula spells it; empty when there is none to declare
  QTimer PlayTimer;
  QElapsedTimer PlayClock;
  QString AnimationOutput;  // being written; empty when none is
  bool Placed = false;      // put beside the main window once; after that the user's place stays
};

#endif
