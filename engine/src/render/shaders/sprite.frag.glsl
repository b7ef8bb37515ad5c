#version 300 es
// Modes: 0 atlas frame, 1 atlas silhouette, 2 dynamic texture, 3 picture texture, -1..-7
// analytic shapes. Built twice: as it is, and with PLAIN_SPRITES defined for runs of atlas
// frames (mode 0) drawn at least at their size, the same pixels without the other modes' code.
// Output is premultiplied: the atlas is stored premultiplied and colour * opacity at the end.
precision highp float;
precision highp int;

out vec4 outColour;

uniform sampler2D atlas;

#ifdef PLAIN_SPRITES
flat in vec4 vColour;
in vec2 vTex;

// Atlas frames drawn at least at their own size: the full program's filtered read then gives
// the level-0 texel under the pixel (clamped to the edge), which is read here directly.
void main() {
    ivec2 texel = clamp(ivec2(floor(vTex)), ivec2(0), textureSize(atlas, 0) - 1);
    vec4 res = vColour * texelFetch(atlas, texel, 0);
    res.rgb *= vColour.a;
    outColour = res;
}
#else
uniform sampler2D dyn;
uniform sampler2D pic;

flat in int vMode;
flat in vec3 vParam;
flat in vec2 vSize;
flat in vec4 vColour;
in vec2 vTex;

// Signed distance from p to the ellipse with semi-axes ab (negative inside), from the quartic
// for the nearest point. Equal axes are a circle; nearly equal ones too, where the quartic's
// coefficients lose all precision (the error is then far below a pixel).
float ellipseDistance(vec2 p, vec2 ab) {
    p = abs(p);
    float big = max(ab.x, ab.y);
    if (abs(ab.x - ab.y) <= 1e-4 * big) return length(p) - 0.5 * (ab.x + ab.y);
    if (p.x > p.y) { p = p.yx; ab = ab.yx; }
    float l = ab.y * ab.y - ab.x * ab.x;
    float m = ab.x * p.x / l;
    float m2 = m * m;
    float n = ab.y * p.y / l;
    float n2 = n * n;
    float c = (m2 + n2 - 1.0) / 3.0;
    float c3 = c * c * c;
    float q = c3 + m2 * n2 * 2.0;
    float d = c3 + m2 * n2;
    float g = m + m * n2;
    float co;
    if (d < 0.0) {
        float h = acos(clamp(q / c3, -1.0, 1.0)) / 3.0;
        float s = cos(h);
        float t = sin(h) * sqrt(3.0);
        float rx = sqrt(max(-c * (s + t + 2.0) + m2, 0.0));
        float ry = sqrt(max(-c * (s - t + 2.0) + m2, 0.0));
        co = (ry + sign(l) * rx + abs(g) / (rx * ry) - m) / 2.0;
    } else {
        float h = 2.0 * m * n * sqrt(d);
        float s = sign(q + h) * pow(abs(q + h), 1.0 / 3.0);
        float u = sign(q - h) * pow(abs(q - h), 1.0 / 3.0);
        float rx = -s - u - c * 4.0 + 2.0 * m2;
        float ry = (s - u) * sqrt(3.0);
        float rm = sqrt(rx * rx + ry * ry);
        co = (ry / sqrt(rm - rx) + 2.0 * g / rm - m) / 2.0;
    }
    co = clamp(co, 0.0, 1.0);
    vec2 r = ab * vec2(co, sqrt(1.0 - co * co));
    return length(r - p) * sign(p.y - r.y);
}

// The clamped ratio (r - a) / (b - a); a band of no width is a step at b.
float ratio(float a, float b, float r) {
    if (b <= a) return r >= b ? 1.0 : 0.0;
    return clamp((r - a) / (b - a), 0.0, 1.0);
}

float radialT() {
    float r = length(vTex);
    float a = vParam.x * vParam.y / 2.0;
    float b = vParam.y / 2.0;
    float x = ratio(a, b, r);
    return clamp(0.75 * (x * x * (3.0 - 2.0 * x)) + 0.25 * x, 0.0, 1.0);
}

vec4 atlasTexel() {
    vec2 S = vec2(textureSize(atlas, 0));
    vec2 P = vTex;
    vec2 f = fract(P);
    vec2 k = clamp(abs(vSize) - 0.75, 0.0, 0.5);
    vec2 uv = (floor(P) + min(f, 0.5 - k) + max(f - 0.5, k)) / S;
    vec2 g = P / S;
    return textureGrad(atlas, uv, dFdx(g) / 1.5, dFdy(g) / 1.5);
}

void main() {
    vec4 col = vColour;
    vec4 res;
    float w = abs(vSize.x), h = abs(vSize.y);
    float p1 = vParam.x;
    if (vMode == 0) {
        res = col * atlasTexel();
    } else if (vMode == 1) {
        res = col * atlasTexel().a;
    } else if (vMode == 2) {
        res = col * texture(dyn, vTex / vec2(textureSize(dyn, 0)));
    } else if (vMode == 3) {
        res = col * texture(pic, vTex / vec2(textureSize(pic, 0)));
    } else if (vMode == -1) {
        res = col;
    } else if (vMode == -2) {
        bool full = w - 2.0 * p1 <= 0.0 || h - 2.0 * p1 <= 0.0;
        bool edge = abs(vTex.x) > 0.5 - p1 / w || abs(vTex.y) > 0.5 - p1 / h;
        if (!full && !edge) discard;
        res = col;
    } else if (vMode == -3 || vMode == -4) {
        vec2 q = vTex * vec2(w, h);
        vec2 R = max(vec2(w, h) / 2.0 - 0.25 - p1 / 2.0, vec2(1e-4));
        float D = ellipseDistance(q, R);
        if (vMode == -3) {
            float inside = length(q / R) < 1.0 ? 1.0 : 0.0;
            res = col * min(1.0, clamp(1.0 - 2.0 * abs(D), 0.0, 1.0) + inside);
        } else {
            res = col * clamp(((p1 / 2.0 + 0.25) - abs(D)) / 0.5, 0.0, 1.0);
        }
    } else if (vMode == -5) {
        res = col * (1.0 - radialT());
    } else if (vMode == -6) {
        res = col * radialT();
    } else {
        // A peak on an edge (p1 0 or 1) makes that side's ratio infinite: it does not limit.
        float top = p1 != 0.0 ? (vTex.y + 0.5) / p1 : 1.0;
        float bottom = p1 != 1.0 ? (0.5 - vTex.y) / (1.0 - p1) : 1.0;
        res = col * clamp(min(top, bottom), 0.0, 1.0);
    }
    res.rgb *= col.a;
    outColour = res;
}
#endif
