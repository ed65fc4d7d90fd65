// The view: pixel format, GL state, projection, frame throttle, the drawn frame.
#include <GL/gl.h>

#include <QEventLoop>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTimer>
#include <cfenv>
#include <climits>
#include <cmath>
#include <vector>

#include "view3d_fixture.h"

namespace {

// One polygon corner as Feedback hands it back: the position in object coordinates, then the first
// two texture coordinates. Contains builds the same form from a mesh vertex so that Same can
// compare them.
struct FeedbackVertex {
  float x, y, z, s, t;
};

// Draws with an orthographic projection over -2..2 into a 4 × 4 viewport in feedback mode and
// returns every vertex of every polygon that reached the rasteriser, back in object
// coordinates, with its texture coordinate. triangles receives the polygon count in triangles.
template <typename Draw>
std::vector<FeedbackVertex> Feedback(TOpenGL& view, Draw draw, int* triangles = nullptr) {
  // GL calls act on whichever context is current, so the lock comes first and is held until the
  // function returns.
  TOpenGL::ContextLock lock(&view);
  EXPECT_TRUE(lock.Active());
  // A triangle takes 2 + 3 × 11 = 35 floats, so 800 of them need 28000 and fit easily. On overflow
  // glRenderMode returns a negative count; the parsing loop then never runs, and the caller sees
  // an empty result with a polygon count of 0.
  std::vector<GLfloat> buffer(200000);
  // The viewport and both matrices are saved here and put back after the drawing, in reverse
  // order, so that a later check in the same test still finds the view's own projection.
  glPushAttrib(GL_VIEWPORT_BIT);
  glViewport(0, 0, 4, 4);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-2, 2, -2, 2, -2, 2);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // GL has to know the buffer before feedback mode is entered; the switch is an error otherwise.
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // Leaving feedback mode returns how many floats were written, not how many vertices or polygons,
  // hence the loop below steps by record length.
  const int count = glRenderMode(GL_RENDER);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();

  std::vector<FeedbackVertex> vertices;
  int polygons = 0;
  // Each vertex: window x, y, z, colour r, g, b, a, texture s, t, r, q.
  for (int i = 0; i < count;) {
    EXPECT_EQ(buffer[i], GL_POLYGON_TOKEN);
    // EXPECT_EQ records a failure but does not stop. The loop has to end here, because the next
    // float would be read as a corner count although it may be something else.
    if (buffer[i] != GL_POLYGON_TOKEN) break;
    const int corners = static_cast<int>(buffer[i + 1]);
    // A polygon of n corners counts as n - 2 triangles, 2 for a quad and 3 for a pentagon, so the
    // total is the same whether a face arrives whole or already split.
    polygons += corners - 2;
    for (int c = 0; c < corners; ++c) {
      const GLfloat* v = &buffer[i + 2 + c * 11];
      // Undoes the projection and viewport. An x of 0.4 lands at window 2.4, so 2 is taken off.
      // Depth runs from 0 to 1 away from the viewer: a z of 0.4 becomes depth 0.4, and -(2 × 0.4 -
      // 1) × 2 gives 0.4 again. The texture coordinate starts at 7, after three position and four
      // colour floats.
      vertices.push_back({v[0] - 2.0f, v[1] - 2.0f, -(2.0f * v[2] - 1.0f) * 2.0f, v[7], v[8]});
    }
    i += 2 + corners * 11;
  }
  if (triangles != nullptr) *triangles = polygons;
  return vertices;
}

// Positions get a tolerance ten times wider than texture coordinates because they went through the
// viewport and depth mapping and back, which costs some bits.
bool Same(const FeedbackVertex& a, const FeedbackVertex& b) {
  return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f &&
         std::fabs(a.z - b.z) < 1e-5f && std::fabs(a.s - b.s) < 1e-6f &&
         std::fabs(a.t - b.t) < 1e-6f;
}

// Looks for the vertex anywhere in the list, so the tests that use it do not depend on where a
// face starts or which way round it is drawn.
bool Contains(const std::vector<FeedbackVertex>& drawn, const Solids::TexturedVertex& v) {
  const FeedbackVertex wanted{v.Position[0], v.Position[1], v.Position[2], v.TexCoord[0],
                              v.TexCoord[1]};
  for (const FeedbackVertex& d : drawn)
    if (Same(d, wanted)) return true;
  return false;
}

QColor PixelAt(const QImage& frame, int x, int y) {
  return frame.pixelColor(x, y);
}

// Compares channel by channel and leaves alpha out; the tolerance allows for rounding in texture
// filtering and in the framebuffer.
bool Close(QColor actual, QColor expected, int tolerance = 2) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// The angle after n steps of 0.2, each sum rounded to single precision.
float AngleAfter(int steps, float start = 0.0f) {
  float angle = start;
  // The literal 0.2 is a double, so each sum is formed in double and rounded once to float. Adding
  // 0.2f instead could differ in the last bit, and the tests compare angles exactly.
  for (int i = 0; i < steps; ++i) angle = static_cast<float>(angle + 0.2);
  return angle;
}

TEST_F(ShownView, ContextIsCompatibilityWithRgbAndDepth) {
  const QSurfaceFormat format = view->context()->format();
  // Tested as "not core" because contexts older than profiles report no profile at all, yet still
  // offer the matrix stack and the other fixed-function calls used here.
  EXPECT_NE(format.profile(), QSurfaceFormat::CoreProfile);
  EXPECT_GE(format.redBufferSize(), 8);
  EXPECT_GE(format.greenBufferSize(), 8);
  EXPECT_GE(format.blueBufferSize(), 8);
  TOpenGL::ContextLock lock(view);
  ASSERT_TRUE(lock.Active());
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  EXPECT_GE(depthBits, 16);  // the closest match to 32 (24 on Mesa)
}

TEST_F(ShownView, FixedStateAfterInitialisationAndAfterFrames) {
  bool done = true;
  // A count of 0 makes the next idle call one that draws, so the state below is read after a frame
  // and not just after initialisation.
  IdleCount = 0;
  view->AppIdle(nullptr, done);
  view->repaint();
  TOpenGL::ContextLock lock(view);
  ASSERT_TRUE(lock.Active());
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  glGetIntegerv(GL_DEPTH_FUNC, &mode);
  EXPECT_EQ(mode, GL_LESS);
  GLfloat colour[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0] + colour[1] + colour[2], 3.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Resize takes the height first, then the width. A height below 1 is kept as 1 for the projection,
// so a height of 0 with width 512 gives an aspect of 512 / 1 instead of a division by zero, while
// the GL viewport still gets the height as passed.
TEST_F(ShownView, ResizeSetsViewportAndPerspective) {
  struct Row {
    int height, width;
    int viewHeight;
    double aspect;
  };
  const Row rows[] = {
      {0, 512, 1, 512.0},   {512, 512, 512, 1.0}, {256, 512, 256, 2.0},
      {512, 256, 512, 0.5}, {1, 1, 1, 1.0},       {-7, 300, 1, 300.0},
  };
  // The cotangent of half the 30-degree vertical field of view, about 3.732, which a perspective
  // matrix holds in element 5.
  const double focal = 1.0 / std::tan(15.0 * M_PI / 180.0);
  for (const Row& row : rows) {
    view->Resize(row.height, row.width);
    EXPECT_EQ(view->GetViewHeight(), row.viewHeight) << row.height;
    EXPECT_EQ(view->GetViewWidth(), row.width) << row.height;
    TOpenGL::ContextLock lock(view);
    ASSERT_TRUE(lock.Active());
    if (row.height >= 0) {  // GL refuses a negative viewport and keeps the previous one
      GLint viewport[4] = {};
      glGetIntegerv(GL_VIEWPORT, viewport);
      EXPECT_EQ(viewport[0], 0);
      EXPECT_EQ(viewport[1], 0);
      EXPECT_EQ(viewport[2], row.width) << row.height;
      EXPECT_EQ(viewport[3], row.height) << row.height;
    }
    GLdouble m[16] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    EXPECT_NEAR(m[5], focal, 1e-6) << row.height;
    // Element 0 is the focal value divided by the aspect, so the quotient gives the aspect back.
    // The tolerance grows with the aspect, since 512 cannot be held to the same absolute error as
    // 0.5.
    EXPECT_NEAR(m[5] / m[0], row.aspect, row.aspect * 1e-6) << row.height;
    // Near plane 1 and far plane 1000: -(1000 + 1) / (1000 - 1) here, and -2 × 1000 × 1 / (1000 -
    // 1) in element 14.
    EXPECT_NEAR(m[10], -1001.0 / 999.0, 1e-6);
    EXPECT_NEAR(m[14], -2000.0 / 999.0, 1e-6);
    EXPECT_EQ(m[11], -1.0);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
}

// QOpenGLWidget sets a viewport of the widget's full size before it calls the paint code. The
// height of 0 differs from the widget's 512, so it shows which of the two settings is in force
// after the paint.
TEST_F(ShownView, ViewportOfResizeSurvivesQtsOwnBeforePaint) {
  view->Resize(0, 512);
  view->repaint();
  TOpenGL::ContextLock lock(view);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 512);
  EXPECT_EQ(viewport[3], 0);
}

TEST(View, ResizeBeforeTheContextIsAppliedWhenItExists) {
  TestPanel panel;
  panel.setFixedSize(512, 512);
  auto* view = new TOpenGL(&panel);
  // The panel has not been shown, so there is no context to send the viewport to. The view has to
  // remember the size and apply it during initialisation; 512 wide by 256 high then gives the
  // aspect of 2 checked below.
  view->Resize(256, 512);
  EXPECT_FALSE(view->isValid());
  EXPECT_EQ(view->GetViewHeight(), 256);
  ASSERT_TRUE(ShowAndWait(panel, *view));
  TOpenGL::ContextLock lock(view);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[3], 256);
  GLdouble m[16] = {};
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  EXPECT_NEAR(m[5] / m[0], 2.0, 1e-6);
}

// The colour is packed as 0x00RRGGBB, so 0x00FF8000 splits into 255, 128 and 0, each divided by
// 255. Alpha is cleared to 0 whatever the top byte holds.
TEST_F(ShownView, BeginFrameClearsToThePackedColour) {
  struct Row {
    uint32_t colour;
    float red, green, blue;
  };
  const Row rows[] = {
      {0x00FF8000u, 1.0f, 128 / 255.0f, 0.0f},
      {0x00000000u, 0.0f, 0.0f, 0.0f},
      {0x00FFFFFFu, 1.0f, 1.0f, 1.0f},
      {0x00123456u, 0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f},
      {0xFF000000u, 0.0f, 0.0f, 0.0f},  // the top byte is not a colour
  };
  for (const Row& row : rows) {
    view->BeginFrame(row.colour);
    TOpenGL::ContextLock lock(view);
    // Starts at -1, which no clear colour equals, so a query that wrote nothing could not pass for
    // the black rows.
    GLfloat clear[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], row.red) << std::hex << row.colour;
    EXPECT_FLOAT_EQ(clear[1], row.green) << std::hex << row.colour;
    EXPECT_FLOAT_EQ(clear[2], row.blue) << std::hex << row.colour;
    EXPECT_EQ(clear[3], 0.0f);
    GLfloat m[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[0] + m[5] + m[10] + m[15], 4.0f);  // identity
    EXPECT_EQ(m[12] + m[13] + m[14], 0.0f);
  }
}

TEST_F(ShownView, ScaleIsUniform) {
  // BeginFrame resets the modelview matrix to identity; the diagonal read below is then the scale
  // factor alone.
  view->BeginFrame(0);
  view->Scale(0.3f);
  TOpenGL::ContextLock lock(view);
  GLfloat m[16] = {};
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_FLOAT_EQ(m[0], 0.3f);
  EXPECT_FLOAT_EQ(m[5], 0.3f);
  EXPECT_FLOAT_EQ(m[10], 0.3f);
  EXPECT_FLOAT_EQ(m[15], 1.0f);
}

// Qt turns repaint() into a later paint when the window was composed less than a refresh
// interval ago, so a frame call is seen by its angles at once and by its paint eventually.
TEST_F(ShownView, FirstIdleCallDrawsThenEvery1500th) {
  IdleCount = 0;
  Angle = 0.0f;
  const int frames = view->FramesDrawn();
  bool done = true;
  view->AppIdle(nullptr, done);
  EXPECT_FALSE(done);
  EXPECT_EQ(IdleCount, 1);
  EXPECT_EQ(Angle, 0.6f);
  const std::array<float, 3> drawnAt = {AngleAfter(1), AngleAfter(2), AngleAfter(3)};
  EXPECT_EQ(view->FrameAngles(), drawnAt);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->FramesDrawn() > frames; }, 10000));

  for (int call = 2; call <= 1500; ++call) {
    done = true;
    view->AppIdle(nullptr, done);
    ASSERT_FALSE(done) << call;
    ASSERT_EQ(Angle, 0.6f) << call;
  }
  EXPECT_EQ(IdleCount, 1500);
  EXPECT_EQ(view->FrameAngles(), drawnAt);

  view->AppIdle(nullptr, done);  // call 1501
  EXPECT_EQ(IdleCount, 1501);
  EXPECT_EQ(Angle, AngleAfter(6));
  EXPECT_EQ(view->FrameAngles()[0], AngleAfter(4));
}

// A frame is due when the count before the call is a multiple of 1500, negative ones included. At
// INT_MAX the counter wraps to INT_MIN; neither value is a multiple, so neither call draws.
TEST_F(ShownView, ThrottleByCountBeforeTheCall) {
  struct Row {
    int before;
    bool draws;
    int after;
  };
  const Row rows[] = {
      {1499, false, 1500},           {1500, true, 1501},
      {2999, false, 3000},           {3000, true, 3001},
      {-1500, true, -1499},          {INT_MAX, false, INT_MIN},
      {INT_MIN, false, INT_MIN + 1},
  };
  for (const Row& row : rows) {
    IdleCount = row.before;
    Angle = 10.0f;
    bool done = true;
    view->AppIdle(nullptr, done);
    EXPECT_FALSE(done);
    EXPECT_EQ(IdleCount, row.after) << row.before;
    EXPECT_EQ(Angle, row.draws ? AngleAfter(3, 10.0f) : 10.0f) << row.before;
  }
}

// Runs the event loop until enough idle calls have been made or a generous timeout passes.
bool IdleUntil(int count) {
  QEventLoop loop;
  QTimer check;
  check.setInterval(0);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (IdleCount >= count) loop.quit();
  });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  check.start();
  loop.exec();
  return IdleCount >= count;
}

TEST_F(ShownView, NothingAdvancesWhileTheIdleTimerIsStopped) {
  IdleCount = 0;
  Angle = 0.0f;
  // Driven the way the main window drives it.
  QTimer idle;
  idle.setInterval(0);
  // The view is the connection's context object, so Qt drops the connection if the view is
  // destroyed first.
  QObject::connect(&idle, &QTimer::timeout, view, [&] {
    bool done = true;
    view->AppIdle(&idle, done);
  });
  idle.start();
  ASSERT_TRUE(IdleUntil(3001));
  idle.stop();
  const int count = IdleCount;
  const float angle = Angle;
  const int frames = view->FramesDrawn();
  // Turns the call count into frames. With 3001 calls, 3000 / 1500 + 1 = 3 frames, or 9 steps;
  // with 3000 calls it would be 2999 / 1500 + 1 = 2 frames. The count may have overshot 3001,
  // hence the formula and not a fixed angle.
  EXPECT_EQ(angle, AngleAfter(3 * ((count - 1) / 1500 + 1)));
  // The loop turns as often as it did for 1500 idle calls; the stopped handler gets none.
  ASSERT_TRUE(TurnEventLoop(1500));
  EXPECT_EQ(IdleCount, count);
  EXPECT_EQ(Angle, angle);
  EXPECT_EQ(view->FrameAngles()[2], angle);

  idle.start();
  // Any 1500 calls in a row include one at a multiple of 1500, so at least one more frame is
  // certain before the loop ends.
  ASSERT_TRUE(IdleUntil(count + 1500));
  idle.stop();
  EXPECT_EQ(Angle, AngleAfter(3 * ((IdleCount - 1) / 1500 + 1)));  // resumed where it stopped
  EXPECT_GT(Angle, angle);
  EXPECT_GT(view->FramesDrawn(), frames);
}

TEST_F(ShownView, FrameShowsTheTextureOnAllThreeSolids) {
  const QColor colour(200, 60, 30);
  view->SetTexture(std::make_unique<TGLTexture>(512));
  ASSERT_TRUE(view->CurrentTexture()->UpdateFromImage(Uniform(64, 64, colour), 0));
  IdleCount = 0;
  bool done = false;
  view->AppIdle(nullptr, done);
  // Grabbing paints the view again and reads the result, so this does not depend on when Qt
  // delivers the paint that the idle call asked for.
  const QImage frame = view->grabFramebuffer();
  ASSERT_EQ(frame.size(), QSize(512, 512));
  // Sphere lower left, cube in the centre, dodecahedron upper right: (±1, ±1) six units away
  // with a 30-degree field of view lands 159 pixels from the centre.
  struct Probe {
    const char* solid;
    int x, y;
  };
  // The offset is 256 × 3.732 / 6, about 159, which puts the centres at 97 and 415. Image rows
  // count downwards, so the lower left solid has the large y. Nine points around each centre are
  // tried, close enough in to stay on the solid.
  for (const Probe& p :
       {Probe{"sphere", 97, 415}, Probe{"cube", 256, 256}, Probe{"dodecahedron", 415, 97}}) {
    for (int dx : {-12, 0, 12})
      for (int dy : {-12, 0, 12}) {
        const QColor pixel = PixelAt(frame, p.x + dx, p.y + dy);
        EXPECT_TRUE(Close(pixel, colour))
            << p.solid << " at " << dx << "," << dy << ": " << pixel.name().toStdString();
      }
  }
  for (const auto& corner : {QPoint(5, 5), QPoint(506, 506), QPoint(5, 256), QPoint(480, 256)})
    EXPECT_TRUE(Close(PixelAt(frame, corner.x(), corner.y()), Qt::black))
        << corner.x() << "," << corner.y();
}

TEST_F(ShownView, FrameWithoutTextureDrawsWhiteSolids) {
  IdleCount = 0;
  bool done = false;
  view->AppIdle(nullptr, done);
  const QImage frame = view->grabFramebuffer();
  EXPECT_TRUE(Close(PixelAt(frame, 256, 256), Qt::white));
}

TEST_F(ShownView, SolidsTurnBetweenFrames) {
  view->SetTexture(std::make_unique<TGLTexture>(512));
  // Four quadrants of different colours, so that turning changes what a pixel shows.
  QImage picture(512, 512, QImage::Format_BGR888);
  picture.fill(Qt::red);
  // Blue where exactly one of x and y is below 256, so two opposite quadrants turn blue and the
  // other two stay red.
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x)
      if ((x < 256) != (y < 256)) picture.setPixelColor(x, y, QColor(0, 0, 255));
  ASSERT_TRUE(view->CurrentTexture()->UpdateFromImage(picture, 0));
  IdleCount = 0;
  Angle = 0.0f;
  bool done = false;
  view->AppIdle(nullptr, done);
  const QImage first = view->grabFramebuffer();
  Angle = 40.0f;  // a visible step, as after many frames
  // Resetting the count makes the very next idle call draw with the new angle; otherwise it would
  // be 1499 calls too early.
  IdleCount = 0;
  view->AppIdle(nullptr, done);
  const QImage later = view->grabFramebuffer();
  EXPECT_NE(first, later);
  // Each grab paints anew, yet with the angles stored by the last idle frame, so equal images show
  // that painting itself does not advance Angle.
  EXPECT_EQ(later, view->grabFramebuffer());  // a repaint alone does not move anything
}

TEST_F(ShownView, CubeFaceSevenDrawsFaceOne) {
  struct Row {
    int face, drawn;
  };
  // Face numbers wrap modulo 6 in both directions: 7 gives 1, 12 gives 0 and -1 gives 5. The last
  // needs care, since -1 % 6 is -1 in C++.
  for (const Row& row : {Row{7, 1}, Row{0, 0}, Row{5, 5}, Row{-1, 5}, Row{12, 0}}) {
    int triangles = 0;
    const auto drawn = Feedback(
        *view, [&] { view->DrawCubeFace(row.face); }, &triangles);
    EXPECT_EQ(triangles, 2) << row.face;
    for (const auto& vertex : Solids::CubeFace(row.drawn))
      EXPECT_TRUE(Contains(drawn, vertex)) << row.face;
  }
  int triangles = 0;
  Feedback(
      *view, [&] { view->DrawCube(); }, &triangles);
  EXPECT_EQ(triangles, 12);
}

// A pentagon counts as 3 triangles, so one face gives 3 and the twelve faces give 36.
TEST_F(ShownView, DodecahedronDrawsTwelveTexturedPentagons) {
  for (int face : {0, 6, 11}) {
    int triangles = 0;
    const auto drawn = Feedback(
        *view, [&] { view->DrawDodecahedronFace(face); }, &triangles);
    EXPECT_EQ(triangles, 3) << face;
    for (const auto& vertex : Solids::DodecahedronFace(face))
      EXPECT_TRUE(Contains(drawn, vertex)) << face;
  }
  int triangles = 0;
  Feedback(
      *view, [&] { view->DrawDodecahedron(); }, &triangles);
  EXPECT_EQ(triangles, 36);
}

TEST_F(ShownView, SphereDrawsItsMeshTheSameEveryTime) {
  int triangles = 0;
  const auto drawn = Feedback(
      *view, [&] { view->DrawSphere(0.4f, 20); }, &triangles);
  EXPECT_EQ(triangles, 800);  // 400 quads
  const auto mesh = Solids::BuildSphere(0.4f, 20, view->LatitudeSpan, view->LongitudeSpan);
  // The mesh has 21 × 21 vertices in rows of 21. Index 0 is the first corner and 440 the last; 210
  // and 230 are the two ends of row 10, the equator.
  for (size_t i : {size_t{0}, size_t{210}, size_t{230}, size_t{440}}) {
    EXPECT_TRUE(Contains(drawn, {mesh.Vertices[i], mesh.TexCoords[i]})) << i;
  }
  ASSERT_FALSE(drawn.empty());
  EXPECT_NEAR(drawn[0].y, 0.4f, 1e-6f);  // drawing starts at the pole, texture (0, 0)
  EXPECT_EQ(drawn[0].s, 0.0f);
  EXPECT_EQ(drawn[0].t, 0.0f);

  const auto again = Feedback(*view, [&] { view->DrawSphere(0.4f, 20); });
  ASSERT_EQ(again.size(), drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) ASSERT_TRUE(Same(again[i], drawn[i])) << i;

  // The seam: column 20 of the equator row lies 0.0002 radians past column 0.
  EXPECT_EQ(view->LatitudeSpan, 3.141692);
  EXPECT_EQ(view->LongitudeSpan, 6.283384);
  // Sweeping 0.0002 radians too far moves the seam's z by about 0.4 × 0.0002 = 0.00008, more than
  // the 0.00001 that Same allows. A sphere closed at exactly one full turn would fail here.
  const Solids::TexturedVertex seam = {
      {mesh.Vertices[230][0], mesh.Vertices[230][1], 0.4f * std::sin(6.283384f)}, {1.0f, 0.5f}};
  EXPECT_TRUE(Contains(drawn, seam));

  // Another radius is drawn at its own size, not from the kept mesh.
  const auto larger = Feedback(*view, [&] { view->DrawSphere(1.5f, 20); });
  ASSERT_FALSE(larger.empty());
  EXPECT_NEAR(larger[0].y, 1.5f, 1e-5f);
  // Starts at -1 so that the final 0 proves Feedback wrote a count. A sphere of 0 divisions has to
  // draw nothing at all.
  int none = -1;
  EXPECT_TRUE(Feedback(
                  *view, [&] { view->DrawSphere(1.0f, 0); }, &none)
                  .empty());
  EXPECT_EQ(none, 0);
}

// The click is sent to the view, not the panel, so the counter rises only if the press travels on
// to the parent, and it must arrive exactly once.
TEST_F(ShownView, ClicksReachThePanel) {
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(256, 256));
  EXPECT_EQ(panel.Presses, 1);
}

TEST(View, ConstructorMasksFloatingPointExceptions) {
  // Makes these three conditions raise a signal that would end the test program. The constructor
  // has to turn the traps off again before the division below.
  feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
  ASSERT_NE(fegetexcept(), 0);
  TestPanel panel;
  new TOpenGL(&panel);
  EXPECT_EQ(fegetexcept(), 0);
  // volatile keeps the compiler from working out the quotient in advance, so the division really
  // runs on the processor.
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));  // no trap
}

TEST(View, FillsThePanelAndFollowsItsSize) {
  TestPanel panel;
  panel.resize(400, 300);
  auto* view = new TOpenGL(&panel);
  EXPECT_EQ(view->geometry(), QRect(0, 0, 400, 300));
  ASSERT_TRUE(ShowAndWait(panel, *view));
  panel.resize(200, 100);
  // Waits because a shown window's resize can reach its child only after events have been handled.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->geometry() == QRect(0, 0, 200, 100); }, 5000));
}

// Without a context the drawing calls have to return quietly, while the idle counter still moves
// and the texture still converts its picture. Releasing twice is allowed, and slot 0 stays pending
// with texture name 0.
TEST(View, WorksWithoutAContextAndReleasesSafely) {
  TestPanel panel;
  panel.setFixedSize(512, 512);
  auto* view = new TOpenGL(&panel);
  view->SetTexture(std::make_unique<TGLTexture>(512));
  bool done = true;
  IdleCount = 0;
  view->AppIdle(nullptr, done);  // never shown: counts, draws nothing
  EXPECT_FALSE(done);
  EXPECT_EQ(IdleCount, 1);
  EXPECT_EQ(view->FramesDrawn(), 0);
  view->BeginFrame(0xFFFFFF);
  view->Scale(2.0f);
  view->SetClearColour(0x123456);
  view->EndFrame();
  // Converted all the same; it waits for a context that never comes.
  EXPECT_TRUE(view->CurrentTexture()->UpdateFromImage(Uniform(8, 8, Qt::red), 0));
  view->ReleaseContext();
  view->ReleaseContext();
  EXPECT_TRUE(view->CurrentTexture()->Pending(0));
  EXPECT_EQ(view->CurrentTexture()->SlotTexture(0), 0u);
}

TEST_F(ShownView, ReleaseContextFreesTheTextureObjectsAndKeepsThePixels) {
  view->SetTexture(std::make_unique<TGLTexture>(512));
  TGLTexture* texture = view->CurrentTexture();
  ASSERT_TRUE(texture->UpdateFromImage(Uniform(16, 16, Qt::green), 0));
  view->repaint();
  // repaint() may only schedule the paint, so the test waits for the upload to give the slot a
  // nonzero name.
  ASSERT_TRUE(QTest::qWaitFor([&] { return texture->SlotTexture(0) != 0; }, 10000));
  const GLuint name = texture->SlotTexture(0);
  view->ReleaseContext();
  EXPECT_EQ(texture->SlotTexture(0), 0u);
  {
    TOpenGL::ContextLock lock(view);
    ASSERT_TRUE(lock.Active());
    EXPECT_FALSE(glIsTexture(name));
  }
  ASSERT_NE(texture->SlotData(0), nullptr);
  // Green is the middle byte of a pixel in both RGB and BGR order, so the check does not depend on
  // which one the slot uses.
  EXPECT_EQ(texture->SlotData(0)[1], 255);  // green, kept
  // Pending again after the release, so the kept pixels would be uploaded anew by a later paint.
  EXPECT_TRUE(texture->Pending(0));
}

TEST_F(ShownView, ANewTextureReplacesTheOldOneAndItsObjects) {
  view->SetTexture(std::make_unique<TGLTexture>(512));
  ASSERT_TRUE(view->CurrentTexture()->UpdateFromImage(Uniform(8, 8, Qt::blue), 0));
  view->repaint();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->CurrentTexture()->SlotTexture(0) != 0; }, 10000));
  const GLuint old = view->CurrentTexture()->SlotTexture(0);

  const QColor colour(30, 200, 60);
  auto replacement = std::make_unique<TGLTexture>(512);
  ASSERT_TRUE(replacement->UpdateFromImage(Uniform(8, 8, colour), 0));
  view->SetTexture(std::move(replacement));
  {
    // Looked up before the next paint: GL may hand a deleted name out again, and the replacement's
    // upload could then make the old name valid.
    TOpenGL::ContextLock lock(view);
    EXPECT_FALSE(glIsTexture(old));
  }
  IdleCount = 0;
  bool done = false;
  view->AppIdle(nullptr, done);
  EXPECT_TRUE(Close(PixelAt(view->grabFramebuffer(), 256, 256), colour));
  EXPECT_FALSE(view->CurrentTexture()->Pending(0));

  view->SetTexture(nullptr);  // untextured: white solids
  EXPECT_EQ(view->CurrentTexture(), nullptr);
  // No idle call is needed here; the grab paints the last frame's angles again, now without a
  // texture.
  EXPECT_TRUE(Close(PixelAt(view->grabFramebuffer(), 256, 256), Qt::white));
}

// A context in the view's share group outlives the view and sees whether the view deleted its
// texture objects on the way out.
TEST(View, DestroyingTheViewDeletesItsTextureObjects) {
  TestPanel panel;
  panel.setFixedSize(64, 64);
  auto* view = new TOpenGL(&panel);
  view->SetTexture(std::make_unique<TGLTexture>(64));
  ASSERT_TRUE(view->CurrentTexture()->UpdateFromImage(Uniform(8, 8, Qt::blue), 0));
  ASSERT_TRUE(ShowAndWait(panel, *view));
  view->update();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->CurrentTexture()->SlotTexture(0) != 0; }, 10000));
  const GLuint name = view->CurrentTexture()->SlotTexture(0);

  QOpenGLContext witness;
  // The share context has to be set before create(). Sharing keeps the texture objects alive after
  // the view's own context is gone, unless the view deletes them explicitly.
  witness.setShareContext(view->context());
  witness.setFormat(view->context()->format());
  ASSERT_TRUE(witness.create());
  ASSERT_EQ(witness.shareGroup(), view->context()->shareGroup());
  QOffscreenSurface surface;
  surface.setFormat(witness.format());
  surface.create();
  ASSERT_TRUE(witness.makeCurrent(&surface));
  // Shows that the witness sees the view's objects, so the false result after the delete means a
  // real deletion.
  EXPECT_TRUE(glIsTexture(name));
  witness.doneCurrent();

  // Deleting a child widget also takes it off its parent's list, so the panel does not delete it a
  // second time.
  delete view;
  ASSERT_TRUE(witness.makeCurrent(&surface));
  EXPECT_FALSE(glIsTexture(name));
  witness.doneCurrent();
}

TEST(View, AContextCanBeMadeOnThisDisplay) {
  // Starts with text in it to show that success empties the string; passing null is allowed when
  // the reason is not wanted.
  QString why = QStringLiteral("left over");
  EXPECT_TRUE(TOpenGL::CanCreateContext(&why));
  EXPECT_EQ(why.toStdString(), "");
  EXPECT_TRUE(TOpenGL::CanCreateContext(nullptr));
}

}  // namespace
