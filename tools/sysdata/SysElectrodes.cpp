// Template electrodes from the 10-05 positions file (".elc": "Positions",
// then x y z per line in mm; "Labels", then one name per line).
//
// The 316 set: every position but the landmarks LPA and RPA and the aliases
// T3, T4, T5, T6 (the places of T7, T8, P7, P8), then the lowest positions
// (smallest z; ties: the first in file order) are dropped until 316 remain.
// T7, T8, P7, P8 carry their old names too ("T7/T3" ...), the form the
// electrode-name lookup maps T3/T7 and the others to. The 71 set: the 10-10
// positions of the 316 (Nz, Fp, AF, F, FT, FC, T, C, TP, CP, P, PO, O, I with
// a number or z), the lowest dropped first while more than 71 remain. The 21
// set: the nineteen 10-20 positions, Fpz and Oz. All sets keep file order.
//
// Sphere twins: each electrode's direction from the 316 set's centroid. The
// electrode maker lays a twin set out on a 35 x 35 name grid and refuses a set
// in which two electrodes share a cell; the dense 10-05 rows do collide there,
// so the later electrode of a colliding pair is turned to the centre of the
// nearest free neighbouring cell (a turn of at most about one cell, 7 degrees).
// The twins serve only that grid; the lead field and the registration use the
// MNI positions.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "NumRound.h"
#include "SafeOutput.h"
#include "SysData.h"
#include "TextNum.h"

std::vector<TSysElectrode> ReadElcFile(const std::string& fileName) {
    std::ifstream in(fileName);
    if (!in) throw std::runtime_error("Can't read " + fileName);
    std::vector<TVec3> pos;
    std::vector<std::string> names;
    std::string line;
    int section = 0;  // 1 positions, 2 labels
    bool millimetres = false;
    while (std::getline(in, line)) {
        const std::string t(TrimBlanks(line));
        if (t.empty() || t[0] == '#') continue;
        if (t.starts_with("UnitPosition")) {
            millimetres = t.find("mm") != std::string::npos;
            continue;
        }
        if (t == "Positions") { section = 1; continue; }
        if (t == "Labels") { section = 2; continue; }
        if (section == 1) {
            std::istringstream ls(t);
            std::string a, b, c;
            TVec3 p;
            if (!(ls >> a >> b >> c) || !ParseNumber(a, p.x) || !ParseNumber(b, p.y) || !ParseNumber(c, p.z))
                throw std::runtime_error(fileName + ": bad position line \"" + t + "\"");
            pos.push_back(p);
        } else if (section == 2) {
            names.push_back(t);
        }
    }
    if (!millimetres) throw std::runtime_error(fileName + ": positions are not in mm");
    if (pos.empty() || pos.size() != names.size())
        throw std::runtime_error(fileName + ": positions and labels do not match");
    std::vector<TSysElectrode> all;
    for (size_t i = 0; i < pos.size(); ++i) all.push_back({names[i], pos[i]});
    return all;
}

namespace {

const TSysElectrode& Find(const std::vector<TSysElectrode>& set, const std::string& name) {
    for (const auto& e : set)
        if (e.Name == name) return e;
    throw std::runtime_error("electrode " + name + " not in the positions file");
}

// Drops the lowest electrodes until `keep` remain; the others keep their order.
std::vector<TSysElectrode> DropLowest(std::vector<TSysElectrode> set, size_t keep,
                                      std::vector<std::string>* dropped) {
    while (set.size() > keep) {
        size_t low = 0;
        for (size_t i = 1; i < set.size(); ++i)
            if (set[i].Pos.z < set[low].Pos.z) low = i;
        if (dropped) dropped->push_back(set[low].Name);
        set.erase(set.begin() + low);
    }
    return set;
}

}  // namespace

TElectrodeSets SelectElectrodes(const std::vector<TSysElectrode>& all) {
    TElectrodeSets s;
    static const std::set<std::string> leftOut = {"LPA", "RPA", "T3", "T4", "T5", "T6"};
    static const std::map<std::string, std::string> twoNames = {
        {"T7", "T7/T3"}, {"T8", "T8/T4"}, {"P7", "P7/T5"}, {"P8", "P8/T6"}};
    std::vector<TSysElectrode> kept;
    for (const auto& e : all) {
        if (leftOut.count(e.Name)) {
            s.Dropped.push_back(e.Name);
            continue;
        }
        TSysElectrode k = e;
        if (auto it = twoNames.find(e.Name); it != twoNames.end()) k.Name = it->second;
        kept.push_back(k);
    }
    if (kept.size() < 316) throw std::runtime_error("fewer than 316 electrode positions");
    s.Set316 = DropLowest(kept, 316, &s.Dropped);

    std::set<std::string> seen;
    for (const auto& e : s.Set316) {
        std::string upper = e.Name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (e.Name.empty() || e.Name.size() > 16 || !seen.insert(upper).second)
            throw std::runtime_error("electrode name " + e.Name + " is empty, too long or not unique");
    }

    static const std::regex tenTen("^(N|Fp|AF|F|FT|FC|T|C|TP|CP|P|PO|O|I)(z|[0-9]+)$");
    std::vector<TSysElectrode> tenTenSet;
    for (const auto& e : s.Set316) {
        const std::string base = e.Name.substr(0, e.Name.find('/'));
        if (std::regex_match(base, tenTen)) tenTenSet.push_back(e);
    }
    if (tenTenSet.size() < 71) throw std::runtime_error("fewer than 71 10-10 positions");
    s.Set71 = DropLowest(tenTenSet, 71, nullptr);

    static const std::set<std::string> tenTwenty = {"Fp1", "Fpz", "Fp2", "F7", "F3", "Fz", "F4",
                                                    "F8", "T7/T3", "C3", "Cz", "C4", "T8/T4", "P7/T5",
                                                    "P3", "Pz", "P4", "P8/T6", "O1", "Oz", "O2"};
    for (const auto& e : s.Set316)
        if (tenTwenty.count(e.Name)) s.Set21.push_back(e);
    if (s.Set21.size() != 21) throw std::runtime_error("a 10-20 position is missing from the 316 set");

    const std::pair<const char*, const char*> marks[] = {
        {"Nz", "NZ"}, {"Iz", "IZ"}, {"RPA", "RPA"}, {"LPA", "LPA"}, {"Cz", "CZ"}};
    for (const auto& [from, to] : marks) s.Landmarks.push_back({to, Find(all, from).Pos});

    TVec3 c;
    for (const auto& e : s.Set316) c = {c.x + e.Pos.x, c.y + e.Pos.y, c.z + e.Pos.z};
    s.Centroid = Scale(c, 1.0 / s.Set316.size());
    return s;
}

std::vector<TVec3> SphereDirections(const std::vector<TSysElectrode>& set, const TVec3& centroid) {
    std::vector<TVec3> dirs;
    for (const auto& e : set) {
        const TVec3 d = Sub(e.Pos, centroid);
        dirs.push_back(Scale(d, 1.0 / Norm(d)));
    }
    return dirs;
}

namespace {

// The value a reader gets back from the 15-character text form.
double AsWritten(double x) {
    double v = 0;
    ParseNumber(TrimBlanks(SciText15(x)), v);
    return v;
}

// Angle of (x, y) in [0, 2 pi), as the electrode maker computes it.
double AngleOf(double x, double y) {
    const double tol = 1e-7, pi = std::numbers::pi;
    if (std::fabs(x) < tol && std::fabs(y) < tol) return 0;
    if (std::fabs(x) < tol) return y > 0 ? pi / 2 : 3 * pi / 2;
    if (std::fabs(y) < tol) return x > 0 ? 0 : pi;
    double a = std::atan(y / x);
    if (x < 0) a += pi;
    else if (y < 0) a += 2 * pi;
    return a;
}

}  // namespace

namespace {

// The maker's name grid of a sphere set: cell column and row per electrode,
// with the centre (mu, mv) and scale m of the projection.
struct TNameGrid {
    std::vector<long> Col, Row;
    std::vector<double> U, V;  // projected points before centring
    double Mu = 0, Mv = 0, M = 0;
};

TNameGrid ComputeNameGrid(const std::vector<TVec3>& sphere) {
    TNameGrid g;
    const size_t n = sphere.size();
    for (size_t i = 0; i < n; ++i) {
        // The maker projects the point (-b, a, c) of a sphere line "a b c".
        const double px = -AsWritten(sphere[i].y), py = AsWritten(sphere[i].x), pz = AsWritten(sphere[i].z);
        const double r = std::sqrt(px * px + py * py + pz * pz);
        const double theta = r < 1e-7 ? 0 : std::acos(pz / r);
        const double phi = AngleOf(px, py);
        g.U.push_back(theta * std::cos(phi));
        g.V.push_back(-theta * std::sin(phi));
        g.Mu += g.U.back();
        g.Mv += g.V.back();
    }
    g.Mu /= n;
    g.Mv /= n;
    for (size_t i = 0; i < n; ++i) g.M = std::max({g.M, std::fabs(g.U[i] - g.Mu), std::fabs(g.V[i] - g.Mv)});
    for (size_t i = 0; i < n; ++i) {
        g.Col.push_back(static_cast<long>(RoundHalfEvenE(17 * (g.U[i] - g.Mu) / g.M + 17)));
        g.Row.push_back(static_cast<long>(RoundHalfEvenE(17 * (g.V[i] - g.Mv) / g.M + 17)));
    }
    return g;
}

// Index of an earlier electrode in the cell of electrode i, or -1.
long FirstClash(const TNameGrid& g, size_t& i) {
    std::map<std::pair<long, long>, size_t> cells;
    for (i = 0; i < g.Col.size(); ++i) {
        auto [it, fresh] = cells.emplace(std::make_pair(g.Col[i], g.Row[i]), i);
        if (!fresh) return static_cast<long>(it->second);
    }
    return -1;
}

}  // namespace

std::string GridCollision(const std::vector<TSysElectrode>& set, const std::vector<TVec3>& sphere) {
    const TNameGrid g = ComputeNameGrid(sphere);
    size_t i = 0;
    const long j = FirstClash(g, i);
    return j < 0 ? std::string() : set[j].Name + " and " + set[i].Name;
}

int SeparateOnNameGrid(std::vector<TVec3>& sphere) {
    int moved = 0;
    for (int round = 0; round < 1000; ++round) {
        const TNameGrid g = ComputeNameGrid(sphere);
        size_t i = 0;
        if (FirstClash(g, i) < 0) return moved;
        std::set<std::pair<long, long>> taken;
        for (size_t k = 0; k < g.Col.size(); ++k) taken.insert({g.Col[k], g.Row[k]});
        // The free neighbouring cell whose centre is nearest to the point.
        const double cu = 17 * (g.U[i] - g.Mu) / g.M + 17, cv = 17 * (g.V[i] - g.Mv) / g.M + 17;
        double best = 1e30;
        long bc = 0, br = 0;
        for (long dc = -1; dc <= 1; ++dc)
            for (long dr = -1; dr <= 1; ++dr) {
                const long c = g.Col[i] + dc, r = g.Row[i] + dr;
                if (c < 0 || r < 0 || c > 34 || r > 34 || taken.count({c, r})) continue;
                const double d = (c - cu) * (c - cu) + (r - cv) * (r - cv);
                if (d < best) {
                    best = d;
                    bc = c;
                    br = r;
                }
            }
        if (best == 1e30) throw std::runtime_error("no free name-grid cell near a sphere electrode");
        // Back from the cell centre to a direction: theta and phi of the
        // maker's point (px, py, pz) = (-b, a, c).
        const double u = (bc - 17) * g.M / 17 + g.Mu, v = (br - 17) * g.M / 17 + g.Mv;
        const double theta = std::sqrt(u * u + v * v), phi = std::atan2(-v, u);
        const double px = std::sin(theta) * std::cos(phi), py = std::sin(theta) * std::sin(phi), pz = std::cos(theta);
        sphere[i] = {py, -px, pz};
        ++moved;
    }
    throw std::runtime_error("sphere electrodes could not be separated on the name grid");
}

void WriteElectrodeFile(const std::string& fileName, const std::vector<TSysElectrode>& set) {
    TTextWriter w(fileName);
    w.PutInt(static_cast<int64_t>(set.size())).EndLine();
    for (const auto& e : set) w.PutSci(e.Pos.x).PutSci(e.Pos.y).PutSci(e.Pos.z).Put(" ").Put(e.Name).EndLine();
    w.Commit();
}

void WriteSphereFile(const std::string& fileName, const std::vector<TSysElectrode>& set,
                     const std::vector<TVec3>& dirs) {
    TTextWriter w(fileName);
    w.PutInt(static_cast<int64_t>(set.size())).EndLine();
    for (size_t i = 0; i < set.size(); ++i)
        w.PutSci(dirs[i].x).PutSci(dirs[i].y).PutSci(dirs[i].z).Put(" ").Put(set[i].Name).EndLine();
    w.Commit();
}
