/*
 * Follows points from one call to the next. FeedData matches new points against the stored
 * targets, raises the count of those met, lowers the count of those missed and stores a new target
 * for each unmatched point. getTargetPoints then lists the targets whose count is high enough, so
 * it shows the state the last FeedData call left.
 */
#include "QALDoaHandle/qaltargettrack.h"

#include <algorithm>
#include <map>

namespace {

// A new target starts at 10 and is listed above 25, so it needs 16 more hits. From the cap of 50
// it drops off the list after 25 missed calls and is erased after 50.
constexpr int kNewCount = 10;
constexpr int kMaxCount = 50;
constexpr int kReportedAbove = 25;
// Squared distance, compared strictly: a point 3 rows and 4 columns away gives 25 and is out of
// reach.
constexpr float kReach2 = 25.0f;

} // namespace

class QALTargetTrackPrivate
{
public:
    // Ordered by id, so that of two targets in reach the one with the
    // smaller id takes a point, the same on every run.
    std::map<int, TargetPoint> targets;
};

QALTargetTrack::QALTargetTrack() : d(new QALTargetTrackPrivate) {}

QALTargetTrack::~QALTargetTrack()
{
    delete d;
}

void QALTargetTrack::FeedData(std::vector<fpoint2d> points)
{
    for (auto& [id, t] : d->targets)
        t.trackFlag = false;

    std::vector<TargetPoint> pending;
    for (const fpoint2d& p : points) {
        bool taken = false;
        for (auto& [id, t] : d->targets) {
            const float dr = static_cast<float>(p.row - t.row);
            const float dc = static_cast<float>(p.col - t.col);
            if (dr * dr + dc * dc < kReach2) {
                if (t.trackCount <= kMaxCount - 1)
                    ++t.trackCount;
                t.value = p.value;
                t.row = p.row;
                t.col = p.col;
                t.trackFlag = true;
                taken = true;
                break;
            }
        }
        if (!taken) {
            TargetPoint t;
            t.value = p.value;
            t.row = p.row;
            t.col = p.col;
            t.id = createId(pending);
            t.trackCount = kNewCount;
            t.trackFlag = true;
            pending.push_back(t);
        }
    }

    for (auto it = d->targets.begin(); it != d->targets.end();) {
        if (!it->second.trackFlag)
            --it->second.trackCount;
        it = it->second.trackCount <= 0 ? d->targets.erase(it) : std::next(it);
    }
    // Joined only now, so new points of one call neither match each other nor lose a count in the
    // loop above.
    for (const TargetPoint& t : pending)
        d->targets[t.id] = t;
}

std::vector<TargetPoint> QALTargetTrack::getTargetPoints()
{
    std::vector<TargetPoint> out;
    for (const auto& [id, t] : d->targets) {
        if (t.trackCount > kReportedAbove)
            out.push_back(t);
    }
    // Equal values stay in id order, because the map was walked by id.
    std::stable_sort(out.begin(), out.end(), [](const TargetPoint& a, const TargetPoint& b) { return a.value > b.value; });
    return out;
}

int QALTargetTrack::createId(std::vector<TargetPoint> pending)
{
    for (int id = 0;; ++id) {
        if (!d->targets.count(id) && !containId(pending, id))
            return id;
    }
}

bool QALTargetTrack::containId(std::vector<TargetPoint> targets, int id)
{
    return std::any_of(targets.begin(), targets.end(), [id](const TargetPoint& t) { return t.id == id; });
}
