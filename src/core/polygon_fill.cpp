#include "core/polygon_fill.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace orbelin {

namespace {

// OpenCV's polygon filling keeps x in 16.16 fixed point.
constexpr int kShift = 16;
constexpr int64_t kOne = int64_t{1} << kShift;

struct Edge {
    int y0, y1;  // rows from y0 up to, not including, y1
    int64_t x, dx;
    Edge* next;
};

// An 8-connected segment between two pixels of the canvas, stepped from the
// left end as cv::LineIterator steps it (left to right, Bresenham's error
// term starting at the major extent minus twice the minor one).
void drawSegment(cv::Mat& canvas, cv::Point a, cv::Point b, uint8_t value) {
    if (b.x < a.x) std::swap(a, b);
    int dx = b.x - a.x, dy = b.y - a.y;
    int stepX = 1, stepY = 1;
    if (dy < 0) {
        dy = -dy;
        stepY = -1;
    }
    const bool vertical = dy > dx;
    if (vertical) {
        std::swap(dx, dy);
        std::swap(stepX, stepY);
    }
    // Along the major axis every step, along the minor one when err < 0.
    const auto step = static_cast<std::ptrdiff_t>(canvas.step[0]);
    const std::ptrdiff_t major = vertical ? stepX * step : stepX;
    const std::ptrdiff_t minor = vertical ? stepY : stepY * step;
    uint8_t* p = canvas.ptr<uint8_t>(a.y) + a.x;
    int err = dx - (dy + dy);
    for (int i = 0; i <= dx; ++i) {
        *p = value;
        const bool diagonal = err < 0;
        err += -(dy + dy) + (diagonal ? dx + dx : 0);
        p += major + (diagonal ? minor : 0);
    }
}

// Orders edges by top row, then x, then dx, as OpenCV sorts them before the
// scan (edges equal in all three fill the same spans in either order). Tops
// lie on the canvas, so a count per row places them, and the few edges
// sharing a top are put in order by insertion.
void sortEdges(std::vector<Edge>& edges, int rows) {
    std::vector<int> start(static_cast<size_t>(rows) + 1, 0);
    for (const Edge& e : edges) ++start[static_cast<size_t>(e.y0) + 1];
    for (size_t y = 1; y < start.size(); ++y) start[y] += start[y - 1];
    std::vector<Edge> sorted;
    sorted.reserve(edges.size() + 1);  // and the scan's sentinel
    sorted.resize(edges.size());
    for (const Edge& e : edges) sorted[static_cast<size_t>(start[static_cast<size_t>(e.y0)]++)] = e;
    const auto before = [](const Edge& a, const Edge& b) { return a.x != b.x ? a.x < b.x : a.dx < b.dx; };
    for (size_t i = 1; i < sorted.size(); ++i) {
        const Edge e = sorted[i];
        size_t j = i;
        for (; j > 0 && sorted[j - 1].y0 == e.y0 && before(e, sorted[j - 1]); --j) sorted[j] = sorted[j - 1];
        sorted[j] = e;
    }
    edges.swap(sorted);
}

// The even-odd scan of OpenCV's edge collection: edges enter the active list
// at their top row in x order, spans between pairs are filled (from the
// rounded-up left x to the rounded-down right x), x advances by dx, and the
// list is re-sorted by x with OpenCV's bubble passes.
void fillEdges(cv::Mat& canvas, std::vector<Edge>& edges, uint8_t value) {
    const int total = static_cast<int>(edges.size());
    if (total < 2) return;
    sortEdges(edges, canvas.rows);
    int yMax = INT_MIN;
    for (const Edge& e : edges) yMax = std::max(yMax, e.y1);
    yMax = std::min(yMax, canvas.rows);

    Edge head{INT_MAX, 0, 0, 0, nullptr};
    edges.push_back(head);  // the sentinel the scan stops at
    int i = 0;
    Edge* e = &edges[0];
    for (int y = e->y0; y < yMax; ++y) {
        Edge* prelast = &head;
        Edge* last = head.next;
        bool draw = false;
        while (last || e->y0 == y) {
            if (last && last->y1 == y) {
                prelast->next = last->next;
                last = last->next;
                continue;
            }
            Edge* keepPrelast = prelast;
            if (last && (e->y0 > y || last->x < e->x)) {
                prelast = last;
                last = last->next;
            } else if (i < total) {
                prelast->next = e;
                e->next = last;
                prelast = e;
                e = &edges[static_cast<size_t>(++i)];
            } else {
                break;
            }
            if (draw) {
                int x1, x2;
                if (keepPrelast->x > prelast->x) {
                    x1 = static_cast<int>((prelast->x + kOne - 1) >> kShift);
                    x2 = static_cast<int>(keepPrelast->x >> kShift);
                } else {
                    x1 = static_cast<int>((keepPrelast->x + kOne - 1) >> kShift);
                    x2 = static_cast<int>(prelast->x >> kShift);
                }
                if (x1 < canvas.cols && x2 >= 0) {
                    x1 = std::max(x1, 0);
                    x2 = std::min(x2, canvas.cols - 1);
                    if (x1 <= x2) std::memset(canvas.ptr<uint8_t>(y) + x1, value, static_cast<size_t>(x2 - x1 + 1));
                }
                keepPrelast->x += keepPrelast->dx;
                prelast->x += prelast->dx;
            }
            draw = !draw;
        }

        bool swapped = false;
        Edge* keep = nullptr;
        do {
            prelast = &head;
            last = head.next;
            while (last != keep && last->next != nullptr) {
                Edge* te = last->next;
                if (last->x > te->x) {
                    prelast->next = te;
                    last->next = te->next;
                    te->next = last;
                    prelast = te;
                    swapped = true;
                } else {
                    prelast = last;
                    last = te;
                }
            }
            keep = prelast;
        } while (swapped && keep != head.next && keep != &head);
    }
}

}  // namespace

void fillPolygon(cv::Mat& canvas, const std::vector<cv::Point>& points, cv::Point offset, uint8_t value) {
    CV_Assert(canvas.type() == CV_8UC1);
    const cv::Rect inside(0, 0, canvas.cols, canvas.rows);
    for (const cv::Point& p : points) CV_Assert(inside.contains(p + offset));
    if (points.empty()) return;

    std::vector<Edge> edges;
    edges.reserve(points.size() + 1);
    cv::Point p0 = points.back() + offset;
    for (const cv::Point& q : points) {
        const cv::Point p1 = q + offset;
        drawSegment(canvas, p0, p1, value);
        if (p0.y != p1.y) {
            const int64_t x0 = int64_t{p0.x} << kShift, x1 = int64_t{p1.x} << kShift;
            Edge edge{};
            edge.y0 = std::min(p0.y, p1.y);
            edge.y1 = std::max(p0.y, p1.y);
            edge.x = p0.y < p1.y ? x0 : x1;
            edge.dx = (x1 - x0) / (p1.y - p0.y);
            edges.push_back(edge);
        }
        p0 = p1;
    }
    fillEdges(canvas, edges, value);
}

}  // namespace orbelin
