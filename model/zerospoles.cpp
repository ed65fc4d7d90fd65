#include "model/zerospoles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/gridrenderer.h"
#include "model/gridvalues.h"
#include "model/pointgrid.h"

namespace {

using C = std::complex<double>;

constexpr int8_t BadOctant = -1;
constexpr int32_t UndecidedEdge = std::numeric_limits<int32_t>::min();
// A bisection that needs a sample not yet evaluated (ZeroPoleFinder::RefineEdges).
constexpr int32_t MissingSample = UndecidedEdge + 1;
// Where a node or a sample without a phase is moved, in pixels and in parts of an edge.
constexpr double NudgeColumn = 0.0137, NudgeRow = 0.0071;
constexpr double BendFraction = 0.0173;
// The circle around a cluster.
constexpr int32_t CirclePoints = 256;
constexpr double CircleMargin = 0.25;  // cells beyond the half-diagonal of the cluster's box
// Wider clusters are not one feature: a zero of order 10 spreads over about 10 × 10 cells.
constexpr int32_t MaxClusterCells = 16;
// A cluster's second moment beyond this (in cells squared) holds more than one feature.
constexpr double SpreadLimit = 0.05 * 0.05;
constexpr int32_t NewtonSteps = 6;
constexpr double DifferenceStep = 1e-4;  // pixels

bool Usable(C v) {
  return std::isfinite(v.real()) && std::isfinite(v.imag()) && (v.real() != 0.0 || v.imag() != 0.0);
}

// The eighth of the turn that v's phase lies in, 0 (from 0 up to 45 degrees) to 7.
int8_t Octant(C v) {
  const double x = v.real(), y = v.imag();
  if (!Usable(v)) return BadOctant;
  if (x > 0 && y >= 0) return y < x ? 0 : 1;
  if (x <= 0 && y > 0) return -x < y ? 2 : 3;
  if (x < 0 && y <= 0) return -y < -x ? 4 : 5;
  return x < -y ? 6 : 7;
}

// The octant step from a to b, -4 to 3.
int32_t Step(int8_t a, int8_t b) {
  int32_t d = (int32_t(b) - int32_t(a) + 8) % 8;
  return d >= 4 ? d - 8 : d;
}

// Points in rows of a grid, for the one evaluation loop; the last row is padded with the last
// point.
class PointList final : public PointGrid {
 public:
  static constexpr int32_t RowLength = 64;
  explicit PointList(const std::vector<C>& points)
      : PointGrid(RowLength, int32_t((points.size() + RowLength - 1) / RowLength)), List(points) {}
  void Points(int32_t r, double* re, double* im) const override {
    for (int32_t c = 0; c < Width; ++c) {
      const C z = At(c, r);
      re[c] = z.real();
      im[c] = z.imag();
    }
  }
  Complex Point(int32_t c, int32_t r) const override {
    const C z = At(c, r);
    return {z.real(), z.imag()};
  }

 private:
  C At(int32_t c, int32_t r) const {
    return List[std::min(size_t(r) * RowLength + size_t(c), List.size() - 1)];
  }
  const std::vector<C>& List;
};

// A piece of a grid edge being bisected: its ends, their octants and its halvings so far.
struct Piece {
  C Za, Zb;
  int8_t Oa, Ob;
  int32_t Depth;
};

// A bisection's pieces still to look at, the next last: a few in place, as most edges need,
// and more on the heap.
class PieceStack {
 public:
  bool empty() const { return Size == 0; }
  const Piece& back() const { return Size <= InPlace ? Inline[Size - 1] : More.back(); }
  void pop_back() {
    if (Size > InPlace) More.pop_back();
    --Size;
  }
  void push_back(const Piece& piece) {
    if (Size < InPlace)
      Inline[Size] = piece;
    else
      More.push_back(piece);
    ++Size;
  }

 private:
  static constexpr int32_t InPlace = 4;
  Piece Inline[InPlace];
  std::vector<Piece> More;
  int32_t Size = 0;
};

// One edge's bisection where its phase jumps, resumable: the pieces still to look at (the next
// last), the sum of the octant steps of those done, the samples it may still take, and the
// last two samples it asked for, evaluated (a piece may need its midpoint and its bend).
struct Bisection {
  PieceStack Pieces;
  int32_t Sum = 0;
  int32_t Budget = MaxEdgeSamples;
  C GivenAt[2], GivenValue[2];
  int32_t Given = 0, NextGiven = 0;

  void Give(C z, C value) {
    GivenAt[NextGiven] = z;
    GivenValue[NextGiven] = value;
    NextGiven ^= 1;
    Given = std::min(Given + 1, 2);
  }
  bool Find(C z, C* value) const {
    for (int32_t k = 0; k < Given; ++k)
      if (GivenAt[k] == z) {
        *value = GivenValue[k];
        return true;
      }
    return false;
  }
};

struct Cluster {
  std::vector<int32_t> Cells;
  int32_t C0 = 0, C1 = 0, R0 = 0, R1 = 0;  // the box, in cells
  bool Undecided = false;
};

}  // namespace

class ZeroPoleFinder {
 public:
  // Throws what allocating its tables throws.
  ZeroPoleFinder(const Chromaplane& model, const PlaneRegion& region, int32_t width,
                 const std::atomic<bool>* cancel)
      : Model(model), Region(region), W(width), Cancel(cancel) {
    Pixel = 2.0 * region.HalfWidth / (width - 1);
    // Not cleared first: Take writes every node's octant.
    Octants.reset(new int8_t[Nodes()]);
    Turns.resize(CirclePoints);
    for (int32_t j = 0; j < CirclePoints; ++j)
      Turns[size_t(j)] = std::polar(1.0, 2.0 * M_PI * j / CirclePoints);
  }

  void CancelWith(const std::atomic<bool>* cancel) { Cancel = cancel; }

  // Complete, or why the circles' evaluation stopped (control's engine, threads and cancel);
  // Cancelled also when Cancel was set between the stages.
  RenderOutcome Run(const RenderControl& control, ZerosAndPoles* found) {
    Batches = control;
    Batches.Cancel = Cancel;
    Batches.Progress = nullptr;
    Batches.Outcome = nullptr;
    RenderOutcome outcome = MoveBadNodes();
    if (outcome != RenderOutcome::Complete) return outcome;
    outcome = RefineEdges();
    if (outcome != RenderOutcome::Complete) return outcome;
    MeasureCells();
    if (Cancelled()) return RenderOutcome::Cancelled;
    All = Clusters();
    std::vector<Circle> circles(All.size());
    const RenderOutcome evaluated = EvaluateCircles(&circles);
    if (evaluated != RenderOutcome::Complete) return evaluated;
    for (size_t i = 0; i < All.size(); ++i) {
      if (Cancelled()) return RenderOutcome::Cancelled;
      Resolve(All[i], circles[i], found);
    }
    KeepOnce(found);
    for (const Cluster* cluster : Windless)
      if (!NearMultiple(*cluster, *found)) Undecided(*cluster, found);
    std::sort(found->Features.begin(), found->Features.end(),
              [](const ZeroOrPole& a, const ZeroOrPole& b) {
                if (a.Position.im != b.Position.im) return a.Position.im > b.Position.im;
                return a.Position.re < b.Position.re;
              });
    return RenderOutcome::Complete;
  }

 private:
  bool Cancelled() const { return Cancel != nullptr && Cancel->load(std::memory_order_relaxed); }

  C ValueAt(C z) {
    const Complex w = (Model.*Model.CurrentFunction)({z.real(), z.imag()});
    return {w.re, w.im};
  }

  // f at points, evaluated as the pixels are: in batches on the vector kernel, on the render's
  // threads. The kernels give the scalar path's bits, so nothing found depends on the engine.
  RenderOutcome EvaluatePoints(const std::vector<C>& points, std::vector<C>* values) const {
    values->resize(points.size());
    if (points.empty()) return RenderOutcome::Complete;
    PointList grid(points);
    // A small batch (most rounds of the edges' bisection) costs less on the calling thread
    // than waking the pool's.
    constexpr size_t SmallestShared = 4096;
    RenderControl control = Batches;
    if (points.size() < SmallestShared) control.Threads = 1;
    return EvaluateGrid(
        Model, grid,
        [&grid, values](int32_t r, const Complex* row) {
          const size_t first = size_t(r) * size_t(grid.Width);
          const size_t n = std::min(size_t(grid.Width), values->size() - first);
          for (size_t i = 0; i < n; ++i) (*values)[first + i] = {row[i].re, row[i].im};
        },
        control);
  }

  // f at z for bisection b: the value handed to b for z when there, else evaluated now; or,
  // while the edges are gathered (Gathering), asked for (for the edge Asking) and false.
  bool Sample(C z, const Bisection& b, C* value) {
    if (b.Find(z, value)) return true;
    if (Gathering) {
      Wanted.push_back(z);
      WantedBy.push_back(Asking);
      return false;
    }
    *value = ValueAt(z);
    return true;
  }

  C At(double c, double r) const {
    const Complex z = GridPoint(Region, c, r, W);
    return {z.re, z.im};
  }

  size_t Node(int32_t c, int32_t r) const { return size_t(r) * size_t(W) + size_t(c); }
  size_t Nodes() const { return size_t(W) * size_t(W); }

  // Nodes moved off a zero or a pole carry this bit beside their octant.
  static constexpr int8_t NudgedBit = 8;

  C NodePoint(int32_t c, int32_t r) const {
    return (Octants[Node(c, r)] & NudgedBit) != 0 ? At(c + NudgeColumn, r + NudgeRow) : At(c, r);
  }

 public:
  // Reads the octants of row r's values; called for each row once, from any thread.
  void Take(int32_t r, const Complex* values) {
    int8_t* row = Octants.get() + Node(0, r);
    for (int32_t c = 0; c < W; ++c) row[c] = Octant({values[c].re, values[c].im});
  }
  // The same for n values of row r from column c0 on.
  void Take(int32_t r, int32_t c0, const double* re, const double* im, int32_t n) {
    int8_t* row = Octants.get() + Node(c0, r);
    for (int32_t i = 0; i < n; ++i) row[i] = Octant({re[i], im[i]});
  }

 private:
  // A node on a zero or a pole: the same moved node for all four cells around it.
  RenderOutcome MoveBadNodes() {
    std::vector<size_t> bad;
    std::vector<C> points;
    const int8_t* first = Octants.get();
    const int8_t* end = first + Nodes();
    for (const int8_t* p = first; p < end; ++p) {
      p = static_cast<const int8_t*>(std::memchr(p, uint8_t(BadOctant), size_t(end - p)));
      if (p == nullptr) break;
      const size_t i = size_t(p - first);
      const int32_t c = int32_t(i % size_t(W)), r = int32_t(i / size_t(W));
      bad.push_back(i);
      points.push_back(At(c + NudgeColumn, r + NudgeRow));
    }
    std::vector<C> values;
    const RenderOutcome outcome = EvaluatePoints(points, &values);
    if (outcome != RenderOutcome::Complete) return outcome;
    for (size_t k = 0; k < bad.size(); ++k) {
      const int8_t moved = Octant(values[k]);
      Octants[bad[k]] = moved == BadOctant ? BadOctant : int8_t(moved | NudgedBit);
    }
    return RenderOutcome::Complete;
  }

  // What each node starts: the edge to its right or below it jumps (its octants, both good,
  // differ by three steps or more), or its cell (to the right and below) must be measured: a
  // corner without a phase, a jumping edge, or a winding. Written a row at a time in loops the
  // compiler vectorises, for the grid's whole area; most cells need nothing more.
  static constexpr uint8_t RightJumps = 1, DownJumps = 2, CellWinds = 4;

  void MarkNodes() {
    Marked.clear();
    // A row of marks at a time, in a buffer that stays in the cache: a table of the whole grid
    // would cost a page fault every 4096 nodes, more than the marking itself.
    const int32_t w = W;
    std::vector<uint8_t> buffer(size_t(w), 0);
    uint8_t* mark = buffer.data();
    // Bytes throughout (an octant's step as 0..7, 4 for none; a bad octant's sign bit), locals,
    // and bitwise rather than short-circuit logic let the compiler take 16 nodes at a time.
    const auto step = [](uint8_t a, uint8_t b) { return uint8_t(((b & 7) - (a & 7) + 4) & 7); };
    const auto far = [](uint8_t s) { return uint8_t(uint8_t(s - 2) > 4); };
    const auto good = [](uint8_t octants) { return uint8_t((octants & 0x80) == 0); };
    for (int32_t r = 0; r < w; ++r) {
      const uint8_t* row = reinterpret_cast<const uint8_t*>(Octants.get()) + size_t(r) * size_t(w);
      for (int32_t c = 0; c < w - 1; ++c) {
        const uint8_t a = row[c], b = row[c + 1];
        mark[c] = uint8_t(good(a | b) & far(step(a, b))) * RightJumps;
      }
      mark[w - 1] = 0;
      if (r + 1 < w) {
        const uint8_t* below = row + w;
        for (int32_t c = 0; c < w; ++c) {
          const uint8_t a = row[c], e = below[c];
          mark[c] |= uint8_t(good(a | e) & far(step(a, e))) * DownJumps;
        }
        for (int32_t c = 0; c < w - 1; ++c) {
          const uint8_t a = row[c], b = row[c + 1], d = below[c + 1], e = below[c];
          const uint8_t top = step(a, b), right = step(b, d), bottom = step(e, d),
                        left = step(a, e);
          const uint8_t winds = uint8_t(uint8_t(top + right - bottom - left) != 0);
          const uint8_t measure = uint8_t(good(a | b | d | e) ^ 1) | far(top) | far(right) |
                                  far(bottom) | far(left) | winds;
          mark[c] |= measure * CellWinds;
        }
      }
      // Eight unmarked nodes at a time: most of the row.
      for (int32_t c = 0; c < w; ++c) {
        if (c + 8 <= w) {
          uint64_t word;
          std::memcpy(&word, mark + c, 8);
          if (word == 0) {
            c += 7;
            continue;
          }
        }
        if (mark[c] != 0) Marked.push_back({c, r, mark[c]});
      }
    }
  }

  // Calls visit(c, r, mark) for each marked node, row by row, whose mark has one of bits.
  template <typename Visit>
  void ForEachMarked(uint8_t bits, Visit visit) const {
    for (const MarkedNode& node : Marked)
      if ((node.Mark & bits) != 0) visit(node.C, node.R, node.Mark);
  }

  // The edges whose phase jumps, bisected together: each round takes every edge's bisection
  // up to the next sample it needs, and the round's samples are evaluated together in
  // batches. The turns are those that Edge gives alone, and Turn finds them.
  RenderOutcome RefineEdges() {
    struct Pending {
      bool Down;
      int32_t C0, R0;
      Bisection State;
    };
    std::vector<Pending> pending;
    MarkNodes();
    size_t jumping = 0;
    ForEachMarked(RightJumps | DownJumps, [&jumping](int32_t, int32_t, uint8_t mark) {
      jumping += (mark & RightJumps) != 0;
      jumping += (mark & DownJumps) != 0;
    });
    pending.reserve(jumping);
    ForEachMarked(RightJumps | DownJumps, [&](int32_t c, int32_t r, uint8_t mark) {
      if ((mark & RightJumps) != 0)
        pending.push_back({false, c, r, StartBisection(c, r, c + 1, r)});
      if ((mark & DownJumps) != 0) pending.push_back({true, c, r, StartBisection(c, r, c, r + 1)});
    });
    Gathering = true;
    RenderOutcome outcome = RenderOutcome::Complete;
    while (!pending.empty()) {
      if (Cancelled()) {
        outcome = RenderOutcome::Cancelled;
        break;
      }
      Wanted.clear();
      WantedBy.clear();
      size_t kept = 0;
      for (Pending& edge : pending) {
        Failed = {};
        Asking = kept;
        const int32_t turn = Continue(edge.State);
        if (turn == MissingSample) {
          if (&pending[kept] != &edge) pending[kept] = std::move(edge);
          ++kept;
          continue;
        }
        const int32_t c1 = edge.Down ? edge.C0 : edge.C0 + 1;
        const int32_t r1 = edge.Down ? edge.R0 + 1 : edge.R0;
        Refined[(uint64_t(edge.Down) << 40) | Node(edge.C0, edge.R0)] =
            Settle(edge.C0, edge.R0, c1, r1, turn);
      }
      pending.resize(kept);
      std::vector<C> values;
      outcome = EvaluatePoints(Wanted, &values);
      if (outcome != RenderOutcome::Complete) break;
      for (size_t k = 0; k < Wanted.size(); ++k) {
        pending[WantedBy[k]].State.Give(Wanted[k], values[k]);
      }
    }
    Gathering = false;
    Wanted.clear();
    WantedBy.clear();
    return outcome;
  }

  // Bisection of the edge from node (c0, r0) to (c1, r1), whose octants are good and jump.
  Bisection StartBisection(int32_t c0, int32_t r0, int32_t c1, int32_t r1) const {
    Bisection b;
    b.Pieces.push_back({NodePoint(c0, r0), NodePoint(c1, r1), int8_t(Octants[Node(c0, r0)] & 7),
                        int8_t(Octants[Node(c1, r1)] & 7), 0});
    return b;
  }

  // Goes on with b, halving each piece whose octant step exceeds two, left piece first, until
  // the edge's turn is known (the sum of the steps), or UndecidedEdge: a piece still jumping
  // after MaxRefineDepth halvings or the budget spent (that piece is then Failed), or a sample
  // without a phase. While gathering, a sample not yet known stops it with MissingSample and it
  // resumes later where it stopped.
  int32_t Continue(Bisection& b) {
    while (!b.Pieces.empty()) {
      const Piece piece = b.Pieces.back();
      const int32_t d = Step(piece.Oa, piece.Ob);
      if (d >= -2 && d <= 2) {
        b.Sum += d;
        b.Pieces.pop_back();
        continue;
      }
      if (piece.Depth >= MaxRefineDepth || b.Budget <= 0) {
        Failed = {piece.Za, piece.Zb};
        return UndecidedEdge;
      }
      C zm = 0.5 * (piece.Za + piece.Zb);
      C fm;
      if (!Sample(zm, b, &fm)) return MissingSample;
      int32_t used = 1;
      if (!Usable(fm)) {
        // The path bends around a zero or pole on the edge; both cells use the same bend.
        zm += C(0.0, BendFraction) * (piece.Zb - piece.Za);
        if (!Sample(zm, b, &fm)) return MissingSample;
        ++used;
      }
      b.Budget -= used;
      const int8_t om = Octant(fm);
      if (om == BadOctant) return UndecidedEdge;
      b.Pieces.pop_back();
      b.Pieces.push_back({zm, piece.Zb, om, piece.Ob, piece.Depth + 1});
      b.Pieces.push_back({piece.Za, zm, piece.Oa, om, piece.Depth + 1});
    }
    return b.Sum;
  }

  // The turn of an edge whose bisection gave turn; a bisection that failed at an end marks that
  // node as a suspect.
  int32_t Settle(int32_t c0, int32_t r0, int32_t c1, int32_t r1, int32_t turn) {
    if (turn != UndecidedEdge) return turn;
    const int8_t a = Octants[Node(c0, r0)], b = Octants[Node(c1, r1)];
    // A jump that stays at an end sits on the node: a zero or pole there that rounding kept
    // from giving 0 or infinity.
    if (Failed.first == NodePoint(c0, r0) && (a & NudgedBit) == 0) Suspects.push_back(Node(c0, r0));
    if (Failed.second == NodePoint(c1, r1) && (b & NudgedBit) == 0)
      Suspects.push_back(Node(c1, r1));
    return turn;
  }

  int32_t Edge(int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
    const int8_t a = Octants[Node(c0, r0)], b = Octants[Node(c1, r1)];
    if (a == BadOctant || b == BadOctant) return UndecidedEdge;
    const int32_t d = Step(a & 7, b & 7);
    if (d >= -2 && d <= 2) return d;
    Bisection bisection = StartBisection(c0, r0, c1, r1);
    Failed = {};
    return Settle(c0, r0, c1, r1, Continue(bisection));
  }

  // The turn of the edge from node (c, r) across (to c + 1) or down (to r + 1), measured once.
  int32_t Turn(bool down, int32_t c, int32_t r) {
    const uint64_t key = (uint64_t(down) << 40) | Node(c, r);
    const auto known = Refined.find(key);
    if (known != Refined.end()) return known->second;
    const int32_t turn = down ? Edge(c, r, c, r + 1) : Edge(c, r, c + 1, r);
    Refined.emplace(key, turn);
    return turn;
  }

  // The winding of cell (c, r), counter-clockwise in the plane (columns run to smaller Re and
  // rows to smaller Im, a half turn of the plane, which keeps the sense); UndecidedEdge if an
  // edge is undecided. Most cells need no more than their corners' octants.
  int32_t Winding(int32_t c, int32_t r) {
    const int8_t a = Octants[Node(c, r)], b = Octants[Node(c + 1, r)];
    const int8_t d = Octants[Node(c + 1, r + 1)], e = Octants[Node(c, r + 1)];
    if ((a | b | d | e) >= 0) {
      const int32_t top = Step(a & 7, b & 7), right = Step(b & 7, d & 7);
      const int32_t bottom = Step(e & 7, d & 7), left = Step(a & 7, e & 7);
      if (std::abs(top) <= 2 && std::abs(right) <= 2 && std::abs(bottom) <= 2 &&
          std::abs(left) <= 2)
        return (top + right - bottom - left) / 8;
    }
    const int32_t top = Turn(false, c, r), right = Turn(true, c + 1, r);
    const int32_t bottom = Turn(false, c, r + 1), left = Turn(true, c, r);
    if (top == UndecidedEdge || right == UndecidedEdge || bottom == UndecidedEdge ||
        left == UndecidedEdge)
      return UndecidedEdge;
    return (top + right - bottom - left) / 8;
  }

  void Record(int32_t c, int32_t r) {
    const int32_t cell = r * (W - 1) + c;
    const int32_t w = Winding(c, r);
    if (w == 0) {
      // Only a cell measured again can have been recorded.
      if (!Windings.empty()) Windings.erase(cell);
    } else
      Windings[cell] = w;
  }

  // Every cell's winding; only those that are not zero are kept.
  void MeasureCells() {
    // Cells left unmarked have good corners, no jumping edge and no winding: nothing to keep.
    ForEachMarked(CellWinds, [this](int32_t c, int32_t r, uint8_t) { Record(c, r); });
    Marked = {};
    // Nodes on a zero or pole are moved, as those that gave no phase, and their cells measured
    // again.
    std::vector<size_t> suspects;
    suspects.swap(Suspects);
    std::sort(suspects.begin(), suspects.end());
    suspects.erase(std::unique(suspects.begin(), suspects.end()), suspects.end());
    for (size_t i : suspects) {
      const int32_t c = int32_t(i % size_t(W)), r = int32_t(i / size_t(W));
      const int8_t moved = Octant(ValueAt(At(c + NudgeColumn, r + NudgeRow)));
      Octants[i] = moved == BadOctant ? BadOctant : int8_t(moved | NudgedBit);
      for (const bool down : {false, true}) {
        Refined.erase((uint64_t(down) << 40) | Node(c, r));
        if (c > 0) Refined.erase((uint64_t(false) << 40) | Node(c - 1, r));
        if (r > 0) Refined.erase((uint64_t(true) << 40) | Node(c, r - 1));
      }
      for (int32_t dr = -1; dr <= 0; ++dr)
        for (int32_t dc = -1; dc <= 0; ++dc)
          if (c + dc >= 0 && r + dr >= 0 && c + dc + 1 < W && r + dr + 1 < W)
            Record(c + dc, r + dr);
    }
  }

  std::vector<Cluster> Clusters() {
    const int32_t cells = W - 1;
    std::vector<int32_t> starts;
    for (const auto& cell : Windings) starts.push_back(cell.first);
    std::sort(starts.begin(), starts.end());
    std::unordered_set<int32_t> seen;
    std::vector<Cluster> clusters;
    for (const int32_t start : starts) {
      if (!seen.insert(start).second) continue;
      Cluster cluster;
      cluster.C0 = cluster.C1 = start % cells;
      cluster.R0 = cluster.R1 = start / cells;
      std::vector<int32_t> stack{start};
      while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        const int32_t c = i % cells, r = i / cells;
        cluster.Cells.push_back(i);
        cluster.C0 = std::min(cluster.C0, c);
        cluster.C1 = std::max(cluster.C1, c);
        cluster.R0 = std::min(cluster.R0, r);
        cluster.R1 = std::max(cluster.R1, r);
        if (Windings[i] == UndecidedEdge) cluster.Undecided = true;
        for (int32_t dr = -1; dr <= 1; ++dr)
          for (int32_t dc = -1; dc <= 1; ++dc) {
            const int32_t nc = c + dc, nr = r + dr;
            if (nc < 0 || nr < 0 || nc >= cells || nr >= cells) continue;
            const int32_t j = nr * cells + nc;
            if (Windings.count(j) == 0 || !seen.insert(j).second) continue;
            stack.push_back(j);
          }
      }
      std::sort(cluster.Cells.begin(), cluster.Cells.end());
      clusters.push_back(std::move(cluster));
    }
    return clusters;
  }

  // A circle around cells near a multiple feature may hold it too: one feature is kept once,
  // with the smallest error.
  void KeepOnce(ZerosAndPoles* found) const {
    std::vector<ZeroOrPole> kept;
    for (const ZeroOrPole& f : found->Features) {
      bool merged = false;
      for (ZeroOrPole& k : kept) {
        if (k.Kind != f.Kind || k.Order != f.Order ||
            std::hypot(k.Position.re - f.Position.re, k.Position.im - f.Position.im) > 0.5 * Pixel)
          continue;
        if (f.Error < k.Error) k = f;
        merged = true;
      }
      if (!merged) kept.push_back(f);
    }
    found->Features = std::move(kept);
  }

  // Cells whose windings cancel, within reach of a feature of order m: an edge there turns by
  // more than a half turn, which its octants cannot tell, and the feature's circle has
  // counted what they hold. Order m turns an edge d pixels away by about m/d radians, more
  // than the octants read (3π/4) within m/2.3 pixels.
  bool NearMultiple(const Cluster& cluster, const ZerosAndPoles& found) const {
    for (const ZeroOrPole& f : found.Features) {
      if (f.Order < 2) continue;
      const double reach = (f.Order / 2.3 + 2.0) * Pixel;
      for (int32_t cell : cluster.Cells) {
        const C z = At(cell % (W - 1) + 0.5, cell / (W - 1) + 0.5);
        if (std::hypot(z.real() - f.Position.re, z.imag() - f.Position.im) <= reach) return true;
      }
    }
    return false;
  }

  void Undecided(const Cluster& cluster, ZerosAndPoles* found) const {
    const C a = At(cluster.C0, cluster.R0), b = At(cluster.C1 + 1, cluster.R1 + 1);
    found->Undecided.push_back({{std::min(a.real(), b.real()), std::min(a.imag(), b.imag())},
                                {std::max(a.real(), b.real()), std::max(a.imag(), b.imag())}});
  }

  // The first two moments about the circle's centre (S1/m and S2/m) from every step-th point.
  struct Moments {
    C Mean, Square;
  };
  static Moments CircleMoments(const std::vector<C>& logs, const std::vector<C>& turns,
                               double radius, int32_t m, int32_t step) {
    C s1 = 0.0, s2 = 0.0;
    int32_t n = 0;
    for (size_t j = 0; j < logs.size(); j += size_t(step), ++n) {
      s1 += logs[j] * turns[j];
      s2 += logs[j] * turns[j] * turns[j];
    }
    s1 *= -radius / double(n);
    s2 *= -2.0 * radius * radius / double(n);
    return {s1 / double(m), s2 / double(m)};
  }

  // The circle around a cluster that may be one feature, and f at its CirclePoints points;
  // no values for a cluster that is undecided as it stands.
  struct Circle {
    C Centre;
    double Radius = 0.0;
    std::vector<C> Values;
  };

  static bool Resolvable(const Cluster& cluster) {
    const int32_t wide = cluster.C1 - cluster.C0 + 1, high = cluster.R1 - cluster.R0 + 1;
    return !cluster.Undecided && wide <= MaxClusterCells && high <= MaxClusterCells;
  }

  RenderOutcome EvaluateCircles(std::vector<Circle>* circles) {
    std::vector<C> points;
    points.reserve(size_t(std::count_if(All.begin(), All.end(), Resolvable)) * CirclePoints);
    for (size_t i = 0; i < All.size(); ++i) {
      const Cluster& cluster = All[i];
      if (!Resolvable(cluster)) continue;
      const int32_t wide = cluster.C1 - cluster.C0 + 1, high = cluster.R1 - cluster.R0 + 1;
      Circle& circle = (*circles)[i];
      circle.Centre = At(cluster.C0 + 0.5 * wide, cluster.R0 + 0.5 * high);
      circle.Radius = (0.5 * std::hypot(wide, high) + CircleMargin) * Pixel;
      for (const C turn : Turns) points.push_back(circle.Centre + circle.Radius * turn);
    }
    std::vector<C> values;
    const RenderOutcome outcome = EvaluatePoints(points, &values);
    if (outcome != RenderOutcome::Complete) return outcome;
    auto next = values.begin();
    for (size_t i = 0; i < All.size(); ++i) {
      if (!Resolvable(All[i])) continue;
      (*circles)[i].Values.assign(next, next + CirclePoints);
      next += CirclePoints;
    }
    return RenderOutcome::Complete;
  }

  void Resolve(const Cluster& cluster, const Circle& circle, ZerosAndPoles* found) {
    if (!Resolvable(cluster)) {
      Undecided(cluster, found);
      return;
    }
    const C centre = circle.Centre;
    const double radius = circle.Radius;
    const std::vector<C>& turns = Turns;
    const std::vector<C>& values = circle.Values;
    std::vector<double> phases(CirclePoints);
    double phase = 0.0, previous = 0.0;
    for (int32_t j = 0; j <= CirclePoints; ++j) {
      if (j < CirclePoints && !Usable(values[j])) {
        Undecided(cluster, found);
        return;
      }
      const double a = j < CirclePoints ? std::arg(values[j]) : phases[0];
      if (j > 0) {
        // Each step of the circle must be well under half a turn for its winding to count.
        double d = a - previous;
        if (d > M_PI) d -= 2.0 * M_PI;
        if (d < -M_PI) d += 2.0 * M_PI;
        if (std::fabs(d) > 0.5 * M_PI) {
          Undecided(cluster, found);
          return;
        }
        phase += d;
      } else {
        phase = a;
      }
      previous = a;
      if (j < CirclePoints) phases[j] = phase;
    }
    // The circle's winding is the cluster's order: cells near a multiple zero may share its
    // winding out among themselves, even with both signs, where an edge turns by more than
    // the octants can tell.
    const int32_t m = int32_t(std::lround((phase - phases[0]) / (2.0 * M_PI)));
    if (m == 0) {
      Windless.push_back(&cluster);
      return;
    }
    std::vector<C> logs(CirclePoints);
    for (int32_t j = 0; j < CirclePoints; ++j)
      logs[j] = C(std::log(std::abs(values[j])), phases[j] - m * 2.0 * M_PI * j / CirclePoints);
    const Moments fine = CircleMoments(logs, turns, radius, m, 1);
    const Moments coarse = CircleMoments(logs, turns, radius, m, 2);
    const C spread = fine.Square - fine.Mean * fine.Mean;
    if (std::abs(spread) > SpreadLimit * Pixel * Pixel) {
      Undecided(cluster, found);
      return;
    }
    C z = centre + fine.Mean;
    double error = std::abs(fine.Mean - coarse.Mean);
    const double lowRe = std::min(At(cluster.C0 - 0.25, 0).real(), At(cluster.C1 + 1.25, 0).real());
    const double highRe =
        std::max(At(cluster.C0 - 0.25, 0).real(), At(cluster.C1 + 1.25, 0).real());
    const double lowIm = std::min(At(0, cluster.R0 - 0.25).imag(), At(0, cluster.R1 + 1.25).imag());
    const double highIm =
        std::max(At(0, cluster.R0 - 0.25).imag(), At(0, cluster.R1 + 1.25).imag());
    const auto inside = [&](C p) {
      return p.real() >= lowRe && p.real() <= highRe && p.imag() >= lowIm && p.imag() <= highIm;
    };
    if (!inside(z)) {
      Undecided(cluster, found);
      return;
    }
    const bool pole = m < 0;
    const int32_t order = std::abs(m);
    const auto g = [&](C p) {
      const C v = ValueAt(p);
      return pole ? 1.0 / v : v;
    };
    const double h = DifferenceStep * Pixel;
    C gz = g(z);
    double lastStep = 0.0;
    for (int32_t i = 0; i < NewtonSteps && Usable(gz); ++i) {
      const C slope = (g(z + h) - g(z - h)) / (2.0 * h);
      if (!Usable(slope)) break;
      const C step = -double(order) * gz / slope;
      const C next = z + step;
      const C gNext = g(next);
      if (!inside(next) || !(std::abs(gNext) < std::abs(gz))) break;
      lastStep = std::abs(step);
      z = next;
      gz = gNext;
      if (lastStep == 0.0) break;
    }
    const double rounding = std::ldexp(std::max(std::fabs(z.real()), std::fabs(z.imag())), -52);
    error = std::max({error, lastStep, rounding});
    found->Features.push_back(
        {pole ? FeatureKind::Pole : FeatureKind::Zero, order, {z.real(), z.imag()}, error});
  }

  // Evaluates point by point, apart from the caller's model, which may be in use.
  Chromaplane Model;
  const PlaneRegion Region;
  const int32_t W;
  const std::atomic<bool>* Cancel;
  double Pixel = 0.0;
  std::unique_ptr<int8_t[]> Octants;  // of each node, top row first, with NudgedBit
  struct MarkedNode {
    int32_t C, R;
    uint8_t Mark;
  };
  std::vector<MarkedNode> Marked;                 // MarkNodes', until the cells are measured
  std::unordered_map<uint64_t, int32_t> Refined;  // the turns of edges that needed more
  std::unordered_map<int32_t, int32_t> Windings;  // of the cells whose winding is not 0
  std::pair<C, C> Failed;        // the piece of the edge just bisected that stayed undecided
  std::vector<size_t> Suspects;  // nodes next to such pieces
  std::vector<Cluster> All;
  std::vector<C> Turns;    // e^(2πij/CirclePoints), the circles' points about their centres
  RenderControl Batches;   // the engine, threads and cancel of the batches of EvaluatePoints
  bool Gathering = false;  // Sample asks for what it lacks (in Wanted) instead of evaluating
  std::vector<C> Wanted;   // the points asked for, and the index of the edge that asked
  std::vector<size_t> WantedBy;
  size_t Asking = 0;
  std::vector<const Cluster*> Windless;  // clusters whose circle does not wind
};

RenderOutcome FindZerosAndPoles(const Chromaplane& model, const PlaneRegion& region, int32_t width,
                                const RenderControl& control, ZerosAndPoles* found) {
  *found = {};
  if (width < 3) return RenderOutcome::Complete;
  try {
    ZeroPoleFinder finder(model, region, width, control.Cancel);
    PlaneGrid grid(region, width, width);
    const RenderOutcome outcome = EvaluateGrid(
        model, grid, [&finder](int32_t r, const Complex* row) { finder.Take(r, row); }, control);
    if (outcome != RenderOutcome::Complete) return outcome;
    const RenderOutcome searched = finder.Run(control, found);
    if (searched != RenderOutcome::Complete) {
      *found = {};
      return searched;
    }
  } catch (...) {
    return CurrentRenderFailure();
  }
  return RenderOutcome::Complete;
}

namespace {

// The flat picture's grid, whose values the render hands to the search as it colours them.
class SearchGrid final : public PointGrid {
 public:
  SearchGrid(const PlaneRegion& region, int32_t width, ZeroPoleFinder* finder)
      : PointGrid(width, width), Plane(region, width, width), Finder(finder) {}

  void Prepare() override { Plane.Prepare(); }
  void Points(int32_t r, double* re, double* im) const override { Plane.Points(r, re, im); }
  Complex Point(int32_t c, int32_t r) const override { return Plane.Point(c, r); }
  void Values(int32_t r, int32_t c0, const double* re, const double* im, int32_t n) const override {
    if (Finder != nullptr) Finder->Take(r, c0, re, im, n);
  }

 private:
  PlaneGrid Plane;
  ZeroPoleFinder* Finder;
};

}  // namespace

ZeroPoleSearch::ZeroPoleSearch(const Chromaplane& model, const PlaneRegion& region, int32_t width) {
  if (width >= 3) Finder = std::make_unique<ZeroPoleFinder>(model, region, width, nullptr);
  Grid_ = std::make_unique<SearchGrid>(region, width, Finder.get());
}

ZeroPoleSearch::~ZeroPoleSearch() = default;

RenderOutcome ZeroPoleSearch::Finish(ZerosAndPoles* found, const RenderControl& control) {
  *found = {};
  if (!Finder) return RenderOutcome::Complete;
  RenderOutcome outcome = RenderOutcome::Complete;
  try {
    Finder->CancelWith(control.Cancel);
    outcome = Finder->Run(control, found);
  } catch (...) {
    outcome = CurrentRenderFailure();
  }
  if (outcome != RenderOutcome::Complete) *found = {};
  return outcome;
}

std::unique_ptr<ZeroPoleSearch> SearchOfPicture(const Chromaplane& model, int32_t width) {
  // The search reads the plane's grid in double: where either the picture or the search's
  // own grid would be formed in double-double, the picture's values are not those the search
  // reads. Fewer than 3 pixels hold no cell.
  const PlaneRegion region = model.Region();
  if (width < 3 || DrawnInDoubleDouble(region, width, Precision::Auto) ||
      DrawnInDoubleDouble(region, width, model.RenderPrecision()))
    return nullptr;
  try {
    return std::make_unique<ZeroPoleSearch>(model, region, width);
  } catch (...) {
    // Without room for its table, the picture is searched apart or not at all.
    return nullptr;
  }
}

PictureResult RenderSquareForSearch(Chromaplane& model, int32_t width, ZeroPoleSearch& search,
                                    const RenderControl& control,
                                    const std::function<void()>& makeRoom,
                                    std::unique_ptr<uint32_t[]>* pixels, std::string* error) {
  return RenderIntoNewBuffer(
      width, width, control, makeRoom,
      [&model, &search](uint32_t* buffer, const RenderControl& told) {
        // As RenderPixels renders: the model keeps the render's working state.
        model.PixelCount = 0;
        const RenderOutcome outcome = RenderGridInPlace(model, search.Grid(), buffer, told);
        if (told.Outcome != nullptr) *told.Outcome = outcome;
      },
      pixels, error);
}

PictureResult RenderSquareFindingRoots(Chromaplane& model, int32_t width,
                                       const RenderControl& control,
                                       const std::function<void()>& makeRoom,
                                       std::unique_ptr<uint32_t[]>* pixels, std::string* error,
                                       ZerosAndPoles* found, RenderOutcome* searched) {
  *found = {};
  *searched = RenderOutcome::Complete;
  RenderControl quiet = control;
  quiet.Progress = nullptr;
  quiet.Outcome = nullptr;
  const PlaneRegion region = model.Region();
  const std::unique_ptr<ZeroPoleSearch> search = SearchOfPicture(model, width);
  if (!search) {
    const PictureResult result = RenderSquare(model, width, control, makeRoom, pixels, error);
    constexpr int32_t SmallestSearchWidth = 3;
    if (result == PictureResult::Done)
      *searched =
          FindZerosAndPoles(model, region, std::max(width, SmallestSearchWidth), quiet, found);
    return result;
  }
  const PictureResult result =
      RenderSquareForSearch(model, width, *search, control, makeRoom, pixels, error);
  if (result == PictureResult::Done) *searched = search->Finish(found, quiet);
  return result;
}
