#include "core/polygon_fill.h"

#include "core/point_bounds.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace orbelin {

namespace {

// OpenCV's polygon filling keeps x in 16.16 fixed point.
constexpr int kShift = 16;
constexpr int64_t kOne = int64_t{1} << kShift;

using Edge = PolygonEdge;

// Long runs of segments kept to be painted at the end, as their union:
// drawing a long run pixel by pixel (or byte by byte), once per segment, is
// where frames crossed by many long segments spend their time. Marks that
// open and close a run, one per pixel and direction, are taken only when a
// long run comes, and painted in one pass each.
class DeferredRuns {
public:
    explicit DeferredRuns(const cv::Mat& canvas) : rows_(canvas.rows), cols_(canvas.cols) {}

    void addRow(int y, int left, int right) {
        if (across_.empty()) across_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(cols_ + 1), 0);
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(cols_ + 1);
        ++across_[row + static_cast<size_t>(left)];
        --across_[row + static_cast<size_t>(right) + 1];
    }

    void addColumn(int x, int top, int bottom) {
        if (down_.empty()) down_.assign(static_cast<size_t>(rows_ + 1) * static_cast<size_t>(cols_), 0);
        ++down_[static_cast<size_t>(top) * static_cast<size_t>(cols_) + static_cast<size_t>(x)];
        --down_[static_cast<size_t>(bottom + 1) * static_cast<size_t>(cols_) + static_cast<size_t>(x)];
    }

    void paint(cv::Mat& canvas, uint8_t value) {
        if (!across_.empty()) {
            for (int y = 0; y < rows_; ++y) {
                const int32_t* marks = &across_[static_cast<size_t>(y) * static_cast<size_t>(cols_ + 1)];
                uint8_t* row = canvas.ptr<uint8_t>(y);
                int32_t covering = 0;
                for (int x = 0; x < cols_; ++x) {
                    covering += marks[x];
                    if (covering > 0) row[x] = value;
                }
            }
        }
        if (!down_.empty()) {
            for (int y = 0; y < rows_; ++y) {
                int32_t* marks = &down_[static_cast<size_t>(y) * static_cast<size_t>(cols_)];
                if (y > 0) {
                    const int32_t* above = marks - cols_;
                    for (int x = 0; x < cols_; ++x) marks[x] += above[x];
                }
                uint8_t* row = canvas.ptr<uint8_t>(y);
                for (int x = 0; x < cols_; ++x)
                    if (marks[x] > 0) row[x] = value;
            }
        }
    }

private:
    int rows_, cols_;
    std::vector<int32_t> across_, down_;
};

// A run this long goes to DeferredRuns rather than pixel by pixel.
constexpr int kLongRun = 32;

// An 8-connected segment between two pixels of the canvas, stepped as
// cv::LineIterator steps it: from the left end, along the major axis every
// pixel and along the minor one after each pixel whose error term (starting
// at the major extent minus twice the minor one) is negative. Pixels sharing
// a minor coordinate form a run, found in one step from the error term, so
// a segment costs its runs, not its pixels.
void drawSegment(cv::Mat& canvas, cv::Point a, cv::Point b, uint8_t value, DeferredRuns& deferred) {
    if (b.x < a.x) std::swap(a, b);
    const int64_t dxAbs = b.x - a.x, dyAbs = std::abs(b.y - a.y);
    const int stepY = b.y < a.y ? -1 : 1;
    const bool yMajor = dyAbs > dxAbs;
    const int64_t major = yMajor ? dyAbs : dxAbs, minor = yMajor ? dxAbs : dyAbs;
    int64_t err = major - 2 * minor;
    int x = a.x, y = a.y;
    // One step along the major axis, and along the minor one where the error says so.
    const auto stepToNext = [&] {
        const bool diagonal = err < 0;
        err += -2 * minor + (diagonal ? 2 * major : 0);
        if (yMajor) {
            y += stepY;
            x += diagonal ? 1 : 0;
        } else {
            x += 1;
            y += diagonal ? stepY : 0;
        }
    };
    if (major < kLongRun * minor) {
        // Short runs: pixel by pixel is cheaper than finding each run.
        for (int64_t i = 0; i <= major; ++i) {
            canvas.at<uint8_t>(y, x) = value;
            stepToNext();
        }
        return;
    }
    for (int64_t done = 0; done <= major;) {
        const int64_t left = major + 1 - done;
        int64_t length = err < 0 ? 1 : minor == 0 ? left : err / (2 * minor) + 2;
        length = std::min(length, left);
        const int n = static_cast<int>(length);
        if (!yMajor) {
            if (n >= kLongRun)
                deferred.addRow(y, x, x + n - 1);
            else
                std::memset(canvas.ptr<uint8_t>(y) + x, value, static_cast<size_t>(n));
            x += n - 1;
        } else if (n >= kLongRun) {
            const int last = y + stepY * (n - 1);
            deferred.addColumn(x, std::min(y, last), std::max(y, last));
            y = last;
        } else {
            for (int k = 0; k < n; ++k, y += stepY) canvas.at<uint8_t>(y, x) = value;
            y -= stepY;
        }
        // Now at the run's last pixel: the others stepped straight on.
        err -= 2 * minor * (length - 1);
        done += length;
        stepToNext();
    }
}

// Edges in order of their top row; tops lie on the canvas, so a count per
// row places them.
void sortByTopRow(const std::vector<Edge>& edges, int rows, std::vector<int>& start, std::vector<Edge>& sorted) {
    start.assign(static_cast<size_t>(rows) + 1, 0);
    for (const Edge& e : edges) ++start[static_cast<size_t>(e.y0) + 1];
    for (size_t y = 1; y < start.size(); ++y) start[y] += start[y - 1];
    sorted.resize(edges.size());
    for (const Edge& e : edges) sorted[static_cast<size_t>(start[static_cast<size_t>(e.y0)]++)] = e;
}

// A row's crossings in order. Outlines cross a row two or four times, where
// inserting each in place beats a general sort.
void sortCrossings(int64_t* first, int64_t* last) {
    constexpr ptrdiff_t kInsertedAtMost = 16;
    if (last - first > kInsertedAtMost) {
        std::sort(first, last);
        return;
    }
    for (int64_t* i = first + 1; i < last; ++i) {
        const int64_t x = *i;
        int64_t* j = i;
        for (; j > first && j[-1] > x; --j) *j = j[-1];
        *j = x;
    }
}

// Sets the pixels of one row that OpenCV's even-odd scan fills. OpenCV keeps
// the edges crossing the row sorted by x and fills from the rounded-up x of
// the first of each pair to the rounded-down x of the second; an edge's x on
// row y is its top x plus (y - top) dx. Only the sorted x values matter, so a
// pixel x is filled when an odd number of them lie left of x (in fixed
// point), or one lies exactly on it. Few crossings are sorted; many are
// counted per column, which keeps a row linear in its width and crossings
// where OpenCV's bubble passes are quadratic.
class RowFiller {
public:
    RowFiller(cv::Mat& canvas, uint8_t value) : canvas_(canvas), value_(value) {}

    void fill(int y, int64_t* first, int64_t* last) {
        uint8_t* row = canvas_.ptr<uint8_t>(y);
        if (last - first == 2) {
            span(row, std::min(first[0], first[1]), std::max(first[0], first[1]));
            return;
        }
        if (last - first <= kSortedAtMost) {
            sortCrossings(first, last);
            for (; last - first >= 2; first += 2) span(row, first[0], first[1]);
            return;
        }
        const int cols = canvas_.cols;
        if (perColumn_.empty()) {
            perColumn_.assign(static_cast<size_t>(cols), 0);
            onColumn_.assign(static_cast<size_t>(cols), 0);
        }
        int64_t before = 0;  // crossings left of column 0
        for (; first != last; ++first) {
            const int64_t x = *first;
            if (x < 0) {
                ++before;
            } else if (x < (int64_t{cols} << kShift)) {
                const auto c = static_cast<size_t>(x >> kShift);
                ++perColumn_[c];
                if ((x & (kOne - 1)) == 0) onColumn_[c] = 1;
            }
        }
        int64_t left = before;
        for (int x = 0; x < cols; ++x) {
            const auto c = static_cast<size_t>(x);
            if ((left & 1) != 0 || onColumn_[c] != 0) row[x] = value_;
            left += perColumn_[c];
            perColumn_[c] = 0;
            onColumn_[c] = 0;
        }
    }

private:
    static constexpr ptrdiff_t kSortedAtMost = 64;

    void span(uint8_t* row, int64_t from, int64_t to) const {
        int x1 = static_cast<int>(std::min<int64_t>((from + kOne - 1) >> kShift, canvas_.cols));
        int x2 = static_cast<int>(std::max<int64_t>(to >> kShift, -1));
        x1 = std::max(x1, 0);
        x2 = std::min(x2, canvas_.cols - 1);
        if (x1 <= x2) std::memset(row + x1, value_, static_cast<size_t>(x2 - x1 + 1));
    }

    cv::Mat& canvas_;
    uint8_t value_;
    std::vector<int64_t> perColumn_;
    std::vector<uint8_t> onColumn_;
};

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return q - ((a % b != 0) && (a < 0));
}

// The same rows, for edges that cross many rows each: rather than every edge
// on every row, each edge is touched when it starts, ends, or moves to
// another column (or lands exactly on one), and each row is one pass over
// the columns holding, per column, how many edges lie in it. A pixel x is
// filled when the edges in columns left of x are odd in number or one lies
// exactly on x, as in RowFiller. The work is the area plus the columns the
// edges cross, where the plain scan's is every edge on every row it spans.
class ColumnCountScan {
public:
    ColumnCountScan(cv::Mat& canvas, const std::vector<Edge>& edges, uint8_t value)
        : canvas_(canvas), edges_(edges), value_(value), cols_(canvas.cols),
          inColumn_(static_cast<size_t>(cols_), 0), exactAlways_(static_cast<size_t>(cols_), 0),
          exactNow_(static_cast<size_t>(cols_), 0), column_(edges.size(), 0),
          eventAt_(static_cast<size_t>(canvas.rows) + 1, kNone), nextEvent_(edges.size(), kNone),
          endAt_(static_cast<size_t>(canvas.rows) + 1, kNone), nextEnd_(edges.size(), kNone) {}

    void run(int yFirst, int yEnd) {
        size_t started = 0;
        for (int y = yFirst; y < yEnd; ++y) {
            for (int e = take(endAt_, y); e != kNone; e = nextEnd_[static_cast<size_t>(e)]) leave(e);
            for (; started < edges_.size() && edges_[started].y0 == y; ++started) enter(static_cast<int>(started), y);
            for (int e = take(eventAt_, y); e != kNone;) {
                const int following = nextEvent_[static_cast<size_t>(e)];
                if (y < edges_[static_cast<size_t>(e)].y1) place(e, y);
                e = following;
            }
            paintRow(y);
        }
    }

private:
    static constexpr int kNone = -1;
    static constexpr int64_t kBefore = -1;  // the column of every edge left of the canvas

    static int take(std::vector<int>& heads, int y) {
        const int head = heads[static_cast<size_t>(y)];
        heads[static_cast<size_t>(y)] = kNone;
        return head;
    }

    int64_t xAt(const Edge& e, int y) const { return e.x + static_cast<int64_t>(y - e.y0) * e.dx; }

    // The column an x lies in, kBefore left of the canvas, cols_ right of it.
    int64_t columnOf(int64_t x) const {
        return std::clamp<int64_t>(floorDiv(x, kOne), kBefore, cols_);
    }

    void count(int64_t column, int change) {
        if (column == kBefore)
            before_ += change;
        else if (column < cols_)
            inColumn_[static_cast<size_t>(column)] += change;
    }

    void enter(int e, int y) {
        const Edge& edge = edges_[static_cast<size_t>(e)];
        const size_t end = static_cast<size_t>(std::min(edge.y1, canvas_.rows));
        nextEnd_[static_cast<size_t>(e)] = endAt_[end];
        endAt_[end] = e;
        column_[static_cast<size_t>(e)] = columnOf(edge.x);
        count(column_[static_cast<size_t>(e)], 1);
        if (edge.dx == 0) {
            countExactAlways(edge.x, 1);
            return;
        }
        markExactNow(edge.x);
        schedule(e, y);
    }

    void leave(int e) {
        const Edge& edge = edges_[static_cast<size_t>(e)];
        count(column_[static_cast<size_t>(e)], -1);
        if (edge.dx == 0) countExactAlways(edge.x, -1);
    }

    void place(int e, int y) {
        const Edge& edge = edges_[static_cast<size_t>(e)];
        const int64_t x = xAt(edge, y);
        const int64_t column = columnOf(x);
        if (column != column_[static_cast<size_t>(e)]) {
            count(column_[static_cast<size_t>(e)], -1);
            count(column, 1);
            column_[static_cast<size_t>(e)] = column;
        }
        markExactNow(x);
        schedule(e, y);
    }

    // The column x lies exactly on, or none.
    std::optional<size_t> exactColumn(int64_t x) const {
        if (x < 0 || x >= (int64_t{cols_} << kShift) || (x & (kOne - 1)) != 0) return std::nullopt;
        return static_cast<size_t>(x >> kShift);
    }

    void markExactNow(int64_t x) {
        if (const auto c = exactColumn(x)) exactNow_[*c] = 1;
    }

    void countExactAlways(int64_t x, int change) {
        if (const auto c = exactColumn(x)) exactAlways_[*c] += change;
    }

    // The next row after y where the edge leaves its column or lies exactly
    // on one; none once it has ended.
    void schedule(int e, int y) {
        const Edge& edge = edges_[static_cast<size_t>(e)];
        const int64_t x = xAt(edge, y);
        const int64_t bucket = floorDiv(x, kOne);
        int64_t rows;  // rows after y0
        if (edge.dx > 0) {
            rows = floorDiv((bucket + 1) * kOne - edge.x + edge.dx - 1, edge.dx);
        } else {
            const int64_t drop = -edge.dx, above = edge.x - bucket * kOne;
            rows = floorDiv(above, drop) + 1;  // the first row left of the column
            if (above % drop == 0 && edge.y0 + rows - 1 > y) --rows;  // the row exactly on its left side
        }
        const int64_t next = edge.y0 + rows;
        if (next >= std::min<int64_t>(edge.y1, canvas_.rows)) return;
        nextEvent_[static_cast<size_t>(e)] = eventAt_[static_cast<size_t>(next)];
        eventAt_[static_cast<size_t>(next)] = e;
    }

    void paintRow(int y) {
        uint8_t* row = canvas_.ptr<uint8_t>(y);
        int64_t left = before_;
        for (int x = 0; x < cols_; ++x) {
            const auto c = static_cast<size_t>(x);
            if ((left & 1) != 0 || exactNow_[c] != 0 || exactAlways_[c] != 0) row[x] = value_;
            left += inColumn_[c];
            exactNow_[c] = 0;
        }
    }

    cv::Mat& canvas_;
    const std::vector<Edge>& edges_;
    uint8_t value_;
    int cols_;
    int64_t before_ = 0;
    std::vector<int32_t> inColumn_, exactAlways_;
    std::vector<uint8_t> exactNow_;
    std::vector<int64_t> column_;
    std::vector<int> eventAt_, nextEvent_, endAt_, nextEnd_;
};

// The crossings of the edges spanning one row, grouped by row. Outlines
// cross a row a few times, so each row has room for that many; when a row
// needs more, every crossing is placed again, packed in order of rows by
// the count each row took.
class OneRowCrossings {
public:
    OneRowCrossings(PolygonFillScratch& scratch, int rows)
        : rows_(rows), store_(scratch.oneRowCrossings), starts_(scratch.oneRowStarts) {
        scratch.oneRowCounts.assign(static_cast<size_t>(rows), 0);
        store_.resize(static_cast<size_t>(rows) * size_t{kRoomPerRow});
        counts_ = scratch.oneRowCounts.data();
        xs_ = store_.data();
    }

    void add(int y, int64_t x) {
        int& n = counts_[y];
        if (n < kRoomPerRow)
            xs_[static_cast<ptrdiff_t>(y) * kRoomPerRow + n] = x;
        else
            overflowed_ = true;
        ++n;
        ++size_;
    }

    bool overflowed() const { return overflowed_; }

    // Makes room for every crossing counted; they are then placed again, in
    // the order they were added.
    void pack() {
        packed_ = true;
        // Row y will sit from starts_[y] up to starts_[y + 1]; placing moves
        // starts_[y + 1] from the row's first place to its end.
        starts_.assign(static_cast<size_t>(rows_) + 1, 0);
        for (int y = 1; y < rows_; ++y)
            starts_[static_cast<size_t>(y) + 1] = starts_[static_cast<size_t>(y)] + counts_[y - 1];
        store_.resize(size());
        xs_ = store_.data();
    }

    void place(int y, int64_t x) { xs_[starts_[static_cast<size_t>(y) + 1]++] = x; }

    size_t size() const { return size_; }

    std::pair<int64_t*, int64_t*> row(int y) const {
        int64_t* first = xs_ + (packed_ ? starts_[static_cast<size_t>(y)] : static_cast<ptrdiff_t>(y) * kRoomPerRow);
        return {first, first + counts_[y]};
    }

private:
    static constexpr int kRoomPerRow = 4;

    int rows_;
    // Raw pointers, so that storing a crossing or a count makes the compiler
    // reload neither.
    int* counts_;
    int64_t* xs_;
    std::vector<int64_t>& store_;
    std::vector<int>& starts_;
    size_t size_ = 0;
    bool overflowed_ = false, packed_ = false;
};

// What the two scans of a polygon's rows would cost: the rows its edges
// cover, and the columns they cross.
struct EdgeCosts {
    int64_t edgeRows = 0, columnsCrossed = 0;
};

// The rows OpenCV's edge collection scans: from the first edge's top row up
// to the last bottom (each edge covers its rows from top up to, not
// including, bottom), which are the rows from the polygon's top up to, not
// including, its bottom. Edges that cover few rows each are followed row by
// row; many long ones are counted per column.
void fillEdges(cv::Mat& canvas, uint8_t value, int yFirst, int yMax, OneRowCrossings& oneRow,
               const EdgeCosts& costs, PolygonFillScratch& scratch) {
    std::vector<Edge>& edges = scratch.edges;
    if (oneRow.size() + edges.size() < 2) return;

    // A column change costs a few times an edge's row (measured on scattered
    // points); the cheaper way is taken.
    constexpr int64_t kColumnChangeCost = 4;
    const int64_t rowPasses = static_cast<int64_t>(yMax - yFirst) * canvas.cols;
    if (costs.edgeRows > rowPasses + kColumnChangeCost * costs.columnsCrossed) {
        // An edge on one row is only its x there: its slope changes nothing.
        for (int y = yFirst; y < yMax; ++y)
            for (auto [x, last] = oneRow.row(y); x != last; ++x) edges.push_back(Edge{y, y + 1, *x, 0});
        std::vector<Edge>& sorted = scratch.byTopRow;
        sortByTopRow(edges, canvas.rows, scratch.topRowStarts, sorted);
        ColumnCountScan(canvas, sorted, value).run(yFirst, yMax);
        return;
    }
    RowFiller filler(canvas, value);
    if (edges.empty()) {
        // Crossings of edges on one row are pixels of the canvas, so a pair
        // of them spans from one to the other.
        const size_t step = canvas.step[0];
        uint8_t* row = canvas.ptr<uint8_t>(yFirst);
        for (int y = yFirst; y < yMax; ++y, row += step) {
            const auto [first, last] = oneRow.row(y);
            if (last - first == 2) {
                const int64_t from = std::min(first[0], first[1]) >> kShift;
                const int64_t to = std::max(first[0], first[1]) >> kShift;
                std::memset(row + from, value, static_cast<size_t>(to - from + 1));
            } else {
                filler.fill(y, first, last);
            }
        }
        return;
    }
    std::vector<Edge>& sorted = scratch.byTopRow;
    sortByTopRow(edges, canvas.rows, scratch.topRowStarts, sorted);
    // Outlines cross a row a few times; room for that before growing.
    constexpr size_t kUsualCrossings = 16;
    std::vector<const Edge*>& active = scratch.active;
    std::vector<int64_t>& xs = scratch.rowCrossings;
    active.clear();
    active.reserve(kUsualCrossings);
    xs.reserve(kUsualCrossings);
    size_t next = 0;
    for (int y = yFirst; y < yMax; ++y) {
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->y1 == y; }),
                     active.end());
        for (; next < sorted.size() && sorted[next].y0 == y; ++next) active.push_back(&sorted[next]);
        const auto [first, last] = oneRow.row(y);
        xs.assign(first, last);
        for (const Edge* e : active) xs.push_back(e->x + static_cast<int64_t>(y - e->y0) * e->dx);
        filler.fill(y, xs.data(), xs.data() + xs.size());
    }
}

bool isUnit(int d) { return d >= -1 && d <= 1; }

// The end an edge spanning one row has on that row, where it crosses it.
cv::Point topEnd(cv::Point a, cv::Point b) { return a.y < b.y ? a : b; }

}  // namespace

void fillPolygon(cv::Mat& canvas, const std::vector<cv::Point>& points, cv::Point offset, uint8_t value) {
    PolygonFillScratch scratch;
    fillPolygon(canvas, points, offset, value, scratch);
}

// Traced outlines step between neighbouring pixels, so most of their edges
// span one row. Such an edge crosses that row at its top x, exactly, and is
// kept as that x among its row's crossings, not as an edge to follow.
void fillPolygon(cv::Mat& canvas, const std::vector<cv::Point>& points, cv::Point offset, uint8_t value,
                 PolygonFillScratch& scratch) {
    CV_Assert(canvas.type() == CV_8UC1);
    if (points.empty()) return;
    const PointBounds b = boundsOf(points);
    CV_Assert(int64_t{b.left} + offset.x >= 0 && int64_t{b.right} + offset.x < canvas.cols);
    CV_Assert(int64_t{b.top} + offset.y >= 0 && int64_t{b.bottom} + offset.y < canvas.rows);

    OneRowCrossings oneRow(scratch, canvas.rows);
    bool longer = false;  // whether any segment joins more than neighbours
    // Every point is an end of the segments drawn, and a segment between
    // neighbours is only its ends.
    uint8_t* const pixels = canvas.data;
    const auto step = static_cast<ptrdiff_t>(canvas.step[0]);
    cv::Point p0 = points.back();
    for (const cv::Point& p1 : points) {
        pixels[(p1.y + offset.y) * step + (p1.x + offset.x)] = value;
        const int dx = p1.x - p0.x, dy = p1.y - p0.y;
        if (dy == 1 || dy == -1) {
            const cv::Point top = topEnd(p0, p1);
            oneRow.add(top.y + offset.y, int64_t{top.x + offset.x} << kShift);
        }
        longer |= !isUnit(dx) || !isUnit(dy);
        p0 = p1;
    }
    if (oneRow.overflowed()) {
        oneRow.pack();
        p0 = points.back();
        for (const cv::Point& p1 : points) {
            if (p1.y - p0.y == 1 || p0.y - p1.y == 1) {
                const cv::Point top = topEnd(p0, p1);
                oneRow.place(top.y + offset.y, int64_t{top.x + offset.x} << kShift);
            }
            p0 = p1;
        }
    }

    std::vector<Edge>& edges = scratch.edges;
    edges.clear();
    EdgeCosts costs;
    if (longer) {
        DeferredRuns deferred(canvas);
        p0 = points.back() + offset;
        for (const cv::Point& q : points) {
            const cv::Point p1 = q + offset;
            const int dx = p1.x - p0.x, dy = p1.y - p0.y;
            if (!isUnit(dx) || !isUnit(dy)) drawSegment(canvas, p0, p1, value, deferred);
            if (std::abs(dy) > 1) {
                const int64_t x0 = int64_t{p0.x} << kShift, x1 = int64_t{p1.x} << kShift;
                Edge edge{};
                edge.y0 = std::min(p0.y, p1.y);
                edge.y1 = std::max(p0.y, p1.y);
                edge.x = dy > 0 ? x0 : x1;
                edge.dx = (x1 - x0) / dy;
                edges.push_back(edge);
                costs.edgeRows += edge.y1 - edge.y0;
                costs.columnsCrossed += std::abs(edge.dx) * (edge.y1 - edge.y0) / kOne + 1;
            }
            p0 = p1;
        }
        deferred.paint(canvas, value);
    }
    // An edge on one row covers that row, and the column scan enters and
    // leaves it there without moving it across columns.
    costs.edgeRows += static_cast<int64_t>(oneRow.size());
    costs.columnsCrossed += static_cast<int64_t>(oneRow.size());
    fillEdges(canvas, value, b.top + offset.y, b.bottom + offset.y, oneRow, costs, scratch);
}

}  // namespace orbelin
