/*
 * Draws five sample pictures with QPainter and writes them as PNG files into a photo folder that
 * is still empty. fillIfEmpty() makes the folder, looks for entries and then saves what pictures()
 * returns. Each picture function makes a Canvas, paints from back to front and finishes with
 * done(). Random details come from generators with fixed seeds, so adding or moving a random call
 * changes what is drawn after it. Shapes are filled without a pen by default, and code that sets a
 * pen has to remove it before the next borderless shape.
 */
#include "SampleAlbum.h"

#include "PictureMaker.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cmath>

namespace {
constexpr int kWide = 960; // the landscapes: 3:2, as a phone's photos are
constexpr int kHigh = 640;

// A painter over a new picture of the size, smoothing on.
struct Canvas
{
    // Declared before the painter so that it is destroyed after it: members go in reverse order,
    // and a painter must not outlive the image it paints on.
    QImage image;
    QPainter painter;
    Canvas(int width, int height) : image(width, height, QImage::Format_RGB32)
    {
        // A new QImage has uninitialised pixels, so the fill gives defined colours wherever a
        // picture paints nothing.
        image.fill(Qt::white);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
    }
    // The painter is ended first so that the image is complete and released before it is encoded.
    // Nothing can be painted on this canvas afterwards.
    QByteArray done()
    {
        painter.end();
        return PictureMaker::png(image);
    }
};

// Four overlapping ellipses, with radii and offsets as fractions of `size`, so a cloud scales as a
// whole: size 60 gives a main body with radii 66 and 33.
void cloud(QPainter &p, QPointF at, qreal size)
{
    p.setBrush(QColor(255, 255, 255, 225));
    p.drawEllipse(at, size * 1.1, size * 0.55);
    p.drawEllipse(at + QPointF(-size * 0.7, size * 0.12), size * 0.6, size * 0.4);
    p.drawEllipse(at + QPointF(size * 0.75, size * 0.1), size * 0.65, size * 0.42);
    p.drawEllipse(at + QPointF(-size * 0.15, -size * 0.35), size * 0.55, size * 0.5);
}

// `foot` is the bottom of the trunk, and the crown's centre lies 1.15 sizes above it. A tree of
// size 90 with its foot at y 450 has a trunk from 369 to 450 and a crown around 346.5.
void tree(QPainter &p, QPointF foot, qreal size)
{
    p.setBrush(QColor(110, 75, 50));
    p.drawRect(QRectF(foot.x() - size * 0.08, foot.y() - size * 0.9, size * 0.16, size * 0.9));
    const QPointF crown = foot - QPointF(0, size * 1.15);
    const QColor greens[] = {QColor(60, 130, 60), QColor(80, 155, 70), QColor(105, 175, 85)};
    const QPointF offsets[] = {{-0.3, 0.15}, {0.3, 0.15}, {0, -0.2}};
    // Each layer is lighter, smaller and moved up and to the left, so the darker one below shows
    // at the lower right as shadow. The horizontal radius shrinks from 0.45 to 0.29 of the size.
    for (int layer = 0; layer < 3; ++layer) {
        p.setBrush(greens[layer]);
        for (const QPointF &o : offsets)
            p.drawEllipse(crown + QPointF(o.x() * size, o.y() * size) - QPointF(layer * size * 0.05, layer * size * 0.08),
                          size * (0.45 - layer * 0.08), size * (0.42 - layer * 0.08));
    }
}

void drawTriangle(QPainter &p, const QPointF &a, const QPointF &b, const QPointF &c)
{
    const QPointF corners[] = {a, b, c};
    p.drawPolygon(corners, 3);
}

// A sky over the top of a landscape, from `zenith` down to `horizon`.
void daySky(QPainter &p, int height, const QColor &zenith, const QColor &horizon)
{
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, zenith);
    sky.setColorAt(1, horizon);
    p.fillRect(QRect(0, 0, kWide, height), sky);
}

QByteArray campus()
{
    Canvas c(kWide, kHigh);
    QPainter &p = c.painter;
    daySky(p, 430, QColor(105, 165, 235), QColor(210, 232, 250));

    // The glow fades to full transparency at radius 120, the radius of the ellipse it fills, so
    // the halo has no visible rim.
    QRadialGradient glow(QPointF(800, 110), 120);
    glow.setColorAt(0, QColor(255, 245, 200, 230));
    glow.setColorAt(1, QColor(255, 245, 200, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(800, 110), 120, 120);
    p.setBrush(QColor(255, 225, 120));
    p.drawEllipse(QPointF(800, 110), 42, 42);
    cloud(p, {180, 100}, 60);
    cloud(p, {560, 70}, 44);
    cloud(p, {690, 190}, 34);

    // The sky stops at y 430, while the lawn begins at 440 at the sides. The hills are filled down
    // to 460 to close that gap, and the lawn painted later covers their lower edge.
    QPainterPath far;
    far.moveTo(0, 380);
    far.quadTo(160, 300, 330, 360);
    far.quadTo(520, 290, 700, 350);
    far.quadTo(850, 310, kWide, 360);
    far.lineTo(kWide, 460);
    far.lineTo(0, 460);
    p.setBrush(QColor(150, 190, 160));
    p.drawPath(far);

    QLinearGradient lawn(0, 420, 0, kHigh);
    lawn.setColorAt(0, QColor(125, 195, 95));
    lawn.setColorAt(1, QColor(85, 155, 70));
    QPainterPath ground;
    ground.moveTo(0, 440);
    ground.quadTo(480, 405, kWide, 440);
    ground.lineTo(kWide, kHigh);
    ground.lineTo(0, kHigh);
    p.setBrush(lawn);
    p.drawPath(ground);

    // The main hall: a brick front, white columns and a clock tower.
    p.setBrush(QColor(150, 60, 50));
    drawTriangle(p, {450, 175}, {480, 105}, {510, 175});
    p.setBrush(QColor(195, 95, 75));
    p.drawRect(QRectF(448, 172, 64, 120));
    p.setBrush(QColor(250, 248, 240));
    p.drawEllipse(QPointF(480, 215), 19, 19);
    p.setPen(QPen(QColor(60, 50, 50), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(480, 215), QPointF(480, 202));
    p.drawLine(QPointF(480, 215), QPointF(490, 219));
    // Without this the walls, windows and trees painted next would get the clock hands' outline.
    p.setPen(Qt::NoPen);
    // The front and its roof come after the tower because they cover its lower end, which reaches
    // down to y 292.
    p.setBrush(QColor(190, 90, 70));
    p.drawRect(QRectF(300, 290, 360, 150));
    p.setBrush(QColor(165, 70, 55));
    drawTriangle(p, {290, 292}, {480, 240}, {670, 292});
    p.setBrush(QColor(200, 225, 245));
    // Columns 3 and 4, at x 444 and 486, are left out: the white columns and the door take the
    // middle of the front.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 8; ++col)
            if (col < 3 || col > 4)
                p.drawRoundedRect(QRectF(318 + col * 42, 310 + row * 55, 24, 34), 4, 4);
    p.setBrush(QColor(248, 246, 238));
    for (int col = 0; col < 4; ++col)
        p.drawRect(QRectF(438 + col * 26, 300, 8, 140));
    p.setBrush(QColor(120, 80, 60));
    p.drawRoundedRect(QRectF(466, 380, 28, 60), 12, 12);
    p.setBrush(QColor(200, 200, 195));
    p.drawRect(QRectF(420, 440, 120, 8));
    p.drawRect(QRectF(410, 448, 140, 8));

    // The path widens from 100 at the steps to 260 at the lower edge, which makes it seem to come
    // nearer.
    QPainterPath path;
    path.moveTo(430, 456);
    path.cubicTo(420, 520, 330, 580, 300, kHigh);
    path.lineTo(560, kHigh);
    path.cubicTo(540, 580, 540, 520, 530, 456);
    p.setBrush(QColor(232, 218, 185));
    p.drawPath(path);

    tree(p, {230, 450}, 90);
    tree(p, {120, 470}, 110);
    tree(p, {720, 450}, 95);
    tree(p, {850, 480}, 125);
    tree(p, {40, 520}, 130);
    return c.done();
}

QByteArray lakeAtDusk()
{
    Canvas c(kWide, kHigh);
    QPainter &p = c.painter;
    // Sky, sun, water and mirrored hills all meet at this line. The crests of the hills and the
    // pavilion use fixed heights, so they do not follow when it is changed.
    constexpr int horizon = 380;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, QColor(45, 45, 100));
    sky.setColorAt(0.55, QColor(195, 95, 125));
    sky.setColorAt(1, QColor(255, 175, 95));
    p.fillRect(QRect(0, 0, kWide, horizon), sky);

    QRandomGenerator stars(7);
    // The stars stay above y 150, in the dark part of the sky, with an alpha from 120 to 239.
    for (int i = 0; i < 60; ++i) {
        const QPointF at(stars.bounded(kWide), stars.bounded(150));
        p.setBrush(QColor(255, 255, 240, 120 + stars.bounded(120)));
        const qreal r = 0.8 + stars.bounded(1.4);
        p.drawEllipse(at, r, r);
    }

    QRadialGradient glow(QPointF(480, horizon), 220);
    glow.setColorAt(0, QColor(255, 220, 150, 200));
    glow.setColorAt(1, QColor(255, 220, 150, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(480, horizon), 220, 220);
    p.setBrush(QColor(255, 205, 125));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. Half a
    // turn from 0 is the upper half of the circle, so the sun sits on the horizon.
    p.drawPie(QRectF(420, horizon - 60, 120, 120), 0, 180 * 16);

    QLinearGradient water(0, horizon, 0, kHigh);
    water.setColorAt(0, QColor(225, 130, 105));
    water.setColorAt(1, QColor(40, 40, 90));
    p.fillRect(QRect(0, horizon, kWide, kHigh - horizon), water);
    // The strips of reflected light spread out, narrow and fade towards the viewer: strip 0 lies
    // at y 390, 140 wide with alpha 190, and strip 12 at y 620.4, 39.2 wide with alpha 58.
    for (int i = 0; i < 14; ++i) {
        const qreal y = horizon + 10 + i * i * 1.6;
        const qreal half = 70 - i * 4.2;
        p.setBrush(QColor(255, 215, 150, 190 - i * 11));
        p.drawRoundedRect(QRectF(480 - half, y, half * 2, 3 + i * 0.3), 2, 2);
    }

    // Hills on either side, and a pavilion on the left one.
    p.setBrush(QColor(70, 40, 80));
    // The outline is left open; filling joins its last point to the first, which here runs along
    // the horizon.
    QPainterPath left;
    left.moveTo(0, horizon);
    left.lineTo(0, 250);
    left.quadTo(120, 215, 220, 290);
    left.quadTo(300, 340, 390, horizon);
    p.drawPath(left);
    QPainterPath right;
    right.moveTo(kWide, horizon);
    right.lineTo(kWide, 280);
    right.quadTo(820, 250, 720, 330);
    right.quadTo(640, 375, 580, horizon);
    p.drawPath(right);
    QPainterPath roof;
    roof.moveTo(80, 232);
    roof.quadTo(120, 225, 135, 200);
    roof.quadTo(150, 225, 190, 232);
    roof.closeSubpath();
    p.drawPath(roof);
    p.drawRect(QRectF(98, 230, 6, 28));
    p.drawRect(QRectF(166, 230, 6, 28));
    // Their shadows on the water.
    p.setBrush(QColor(50, 30, 70, 110));
    // The scaling applies to a point first and the shift second, so y becomes 760 - y: a point at
    // 250 lands at 510, and one on the horizon stays at 380. Swapping the two calls would move the
    // shapes off the picture.
    QTransform mirror;
    mirror.translate(0, 2 * horizon);
    mirror.scale(1, -1);
    p.drawPath(mirror.map(left));
    p.drawPath(mirror.map(right));
    return c.done();
}

QByteArray meadow()
{
    Canvas c(kWide, kHigh);
    QPainter &p = c.painter;
    daySky(p, 300, QColor(170, 215, 250), QColor(235, 245, 250));
    cloud(p, {700, 90}, 55);
    cloud(p, {250, 140}, 38);

    QLinearGradient grass(0, 240, 0, kHigh);
    grass.setColorAt(0, QColor(160, 210, 115));
    grass.setColorAt(1, QColor(75, 145, 65));
    QPainterPath field;
    field.moveTo(0, 290);
    field.quadTo(300, 230, 560, 270);
    field.quadTo(800, 305, kWide, 260);
    field.lineTo(kWide, kHigh);
    field.lineTo(0, kHigh);
    p.setBrush(grass);
    p.drawPath(field);

    const QColor petals[] = {QColor(245, 130, 160), QColor(255, 215, 70), QColor(250, 250, 245),
                             QColor(170, 120, 220), QColor(250, 150, 70)};
    QRandomGenerator random(11);
    for (int i = 0; i < 26; ++i) {
        // Nearer flowers are lower in the picture and larger.
        const qreal depth = (i + random.bounded(1.0)) / 26.0;
        // The random part of the depth is less than one step, so each flower lies lower than the
        // one before and is painted over it. For i = 13 and a random 0.5 the depth is 13.5 / 26,
        // which gives y 465.8 and size 23.5.
        const qreal y = 310 + depth * 300;
        const qreal x = 30 + random.bounded(kWide - 60);
        const qreal size = 10 + depth * 26;
        p.setPen(QPen(QColor(60, 120, 55), 2 + depth * 3));
        // The stem goes first so that the petals cover its upper end.
        p.drawLine(QPointF(x, y), QPointF(x + random.bounded(8.0) - 4, y + size * 2.2));
        p.setPen(Qt::NoPen);
        p.setBrush(petals[random.bounded(5)]);
        const int count = 5 + random.bounded(2);
        const qreal turn = random.bounded(360.0);
        for (int k = 0; k < count; ++k) {
            // Saving and restoring keeps the turns from adding up: each petal is turned from the
            // upright position, 72 degrees apart for five petals and 60 for six.
            p.save();
            p.translate(x, y);
            p.rotate(turn + k * 360.0 / count);
            p.drawEllipse(QPointF(size * 0.6, 0), size * 0.6, size * 0.32);
            p.restore();
        }
        p.setBrush(QColor(240, 180, 40));
        p.drawEllipse(QPointF(x, y), size * 0.28, size * 0.28);
    }
    return c.done();
}

// Quarter circles in square tiles, each tile turned at random: lines that wind across.
QByteArray pattern()
{
    constexpr int kTile = 100;
    constexpr int kTiles = 8;
    Canvas c(kTile * kTiles, kTile * kTiles);
    QPainter &p = c.painter;
    p.fillRect(c.image.rect(), QColor(252, 244, 228));
    QRandomGenerator random(5);
    const QColor lines[] = {QColor(236, 109, 0), QColor(0, 140, 140)};
    for (int row = 0; row < kTiles; ++row) {
        for (int col = 0; col < kTiles; ++col) {
            const QRectF tile(col * kTile, row * kTile, kTile, kTile);
            p.save();
            // The tile is turned about its centre. The second shift puts the origin back at the
            // tile's corner, so the arcs below use coordinates from 0 to 100.
            p.translate(tile.center());
            // Two positions are enough, because the tile looks the same after half a turn.
            p.rotate(random.bounded(2) * 90);
            p.translate(-kTile / 2.0, -kTile / 2.0);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(lines[(row + col) % 2], 16, Qt::SolidLine, Qt::FlatCap));
            // The two arcs have radius 50 around opposite corners, so they end in the middle of
            // the tile's edges. That is why lines of neighbouring tiles meet whichever way each is
            // turned; the flat caps stop them right at the edge.
            p.drawArc(QRectF(-kTile / 2.0, -kTile / 2.0, kTile, kTile), 270 * 16, 90 * 16);
            p.drawArc(QRectF(kTile / 2.0, kTile / 2.0, kTile, kTile), 90 * 16, 90 * 16);
            p.restore();
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 55, 100));
    // Both loops include the last index, since 8 tiles have 9 corner lines; the dots on the border
    // are cut by the picture's edge.
    for (int row = 0; row <= kTiles; ++row)
        for (int col = 0; col <= kTiles; ++col)
            p.drawEllipse(QPointF(col * kTile, row * kTile), 6, 6);
    return c.done();
}

// A head and shoulders on a soft ground, square as head images are.
QByteArray portrait()
{
    constexpr int kSide = 600;
    Canvas c(kSide, kSide);
    QPainter &p = c.painter;
    QRadialGradient ground(QPointF(300, 260), 420);
    ground.setColorAt(0, QColor(190, 232, 225));
    ground.setColorAt(1, QColor(110, 185, 185));
    p.fillRect(c.image.rect(), ground);

    const QColor skin(246, 204, 175);
    const QColor shade(228, 178, 148);
    const QColor hair(70, 50, 45);
    p.setBrush(QColor(60, 110, 170));
    p.drawEllipse(QPointF(300, 650), 230, 190);
    p.setBrush(shade);
    p.drawRect(QRectF(265, 380, 70, 90));
    QPainterPath collar;
    collar.moveTo(250, 470);
    collar.lineTo(300, 530);
    collar.lineTo(350, 470);
    collar.closeSubpath();
    p.setBrush(QColor(245, 245, 240));
    p.drawPath(collar);
    // A smaller triangle in the neck's colour over the collar leaves just the collar's two sides
    // showing.
    p.setBrush(shade);
    QPainterPath neck;
    neck.moveTo(265, 462);
    neck.lineTo(300, 505);
    neck.lineTo(335, 462);
    neck.closeSubpath();
    p.drawPath(neck);

    // The hair is larger than the face painted over it, 128 by 140 against 105 by 125, so a rim
    // stays visible; the fringe covers the forehead afterwards.
    p.setBrush(hair);
    p.drawEllipse(QPointF(300, 262), 128, 140);
    p.setBrush(skin);
    p.drawEllipse(QPointF(192, 300), 18, 28);
    p.drawEllipse(QPointF(408, 300), 18, 28);
    p.drawEllipse(QPointF(300, 290), 105, 125);
    QPainterPath fringe;
    fringe.moveTo(193, 275);
    fringe.cubicTo(185, 110, 415, 100, 407, 275);
    fringe.cubicTo(390, 215, 330, 195, 285, 215);
    fringe.cubicTo(250, 230, 215, 240, 193, 275);
    p.setBrush(hair);
    p.drawPath(fringe);

    p.setBrush(QColor(250, 150, 150, 110));
    p.drawEllipse(QPointF(240, 345), 22, 13);
    p.drawEllipse(QPointF(360, 345), 22, 13);
    p.setBrush(QColor(50, 40, 40));
    p.drawEllipse(QPointF(258, 300), 10, 12);
    p.drawEllipse(QPointF(342, 300), 10, 12);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(261, 296), 3, 3);
    p.drawEllipse(QPointF(345, 296), 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(hair, 6, Qt::SolidLine, Qt::RoundCap));
    // The arc from 30 to 150 degrees is the upper side of a flat ellipse, a brow. The nose below
    // uses 200 to 340, the lower side.
    p.drawArc(QRectF(236, 262, 44, 20), 30 * 16, 120 * 16);
    p.drawArc(QRectF(320, 262, 44, 20), 30 * 16, 120 * 16);
    p.setPen(QPen(shade.darker(115), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(288, 315, 24, 20), 200 * 16, 140 * 16);
    QPainterPath smile;
    smile.moveTo(268, 362);
    smile.quadTo(300, 388, 332, 362);
    p.setPen(QPen(QColor(175, 85, 75), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(smile);
    return c.done();
}
} // namespace

// The pictures are drawn and encoded anew at each call; nothing is cached.
QList<std::pair<QString, QByteArray>> SampleAlbum::pictures()
{
    return {{QStringLiteral("campus.png"), campus()},
            {QStringLiteral("lake-at-dusk.png"), lakeAtDusk()},
            {QStringLiteral("meadow.png"), meadow()},
            {QStringLiteral("pattern.png"), pattern()},
            {QStringLiteral("portrait.png"), portrait()}};
}

bool SampleAlbum::fillIfEmpty(const QString &folder, QString *error)
{
    // Callers may pass no error pointer. The helper returns false so that a failing step can store
    // its reason and return in one statement.
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QDir dir(folder);
    // mkpath(".") makes the folder itself together with missing parents, and succeeds when it is
    // already there.
    if (!dir.mkpath(QStringLiteral(".")))
        return failed(QStringLiteral("cannot make %1").arg(folder));
    // Hidden and system entries count too; without those flags a folder with nothing but a hidden
    // file would be filled.
    if (!dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return true;
    for (const auto &[name, bytes] : pictures()) {
        // QSaveFile writes to a temporary file and renames it in commit(), so a picture's name
        // does not appear with half its bytes. A file that fails before that is discarded.
        QSaveFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return failed(QStringLiteral("cannot write %1").arg(file.fileName()));
    }
    return true;
}
