#version 300 es
// One unit quad per instance record; vertex k is corner (k & 1, k >> 1) of the unit square.
precision highp float;
precision highp int;

layout(location = 0) in vec4 spr;    // frame rect | shape number, p1, p2, p3
layout(location = 1) in vec4 pos;    // x, y, offset x, offset y
layout(location = 2) in vec4 trans;  // scale x | width, scale y | height, angle, flags
layout(location = 3) in vec4 blend;  // red, green, blue, opacity

// Columns (cM0, cM1), (cM2, cM3), (cM4, cM5): the 2 by 2 part row by row, then the centre.
uniform mat3x2 cam;

flat out int vMode;
flat out vec3 vParam;
flat out vec2 vSize;
flat out vec4 vColour;
out vec2 vTex;

void main() {
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    bool shape = spr.x < 0.0;
    vec2 size = trans.xy;
    vec2 l = shape ? c + pos.zw : c * spr.zw + pos.zw;
    float th = radians(trans.z);
    float ct = cos(th), st = sin(th);
    vec2 p = vec2(pos.x + ct * size.x * l.x + st * size.y * l.y,
                  pos.y - st * size.x * l.x + ct * size.y * l.y);
    float flags = trans.w;
    if (mod(flags, 2.0) < 1.0) {
        vec2 d = p - cam[2];
        p = vec2(400.0 + cam[0][0] * d.x + cam[0][1] * d.y,
                 304.0 + cam[1][0] * d.x + cam[1][1] * d.y);
    }
    gl_Position = vec4((p.x - 400.0) / 400.0, (304.0 - p.y) / 304.0, 0.0, 1.0);

    vMode = shape ? int(spr.x) : int(floor(flags / 2.0));
    vParam = spr.yzw;
    vSize = size;
    vColour = blend;
    vTex = shape ? c - 0.5 : c * spr.zw + spr.xy;
}
