#version 300 es
// One unit quad per record: vertex number v is corner (v & 1, (v >> 1) & 1) of record v >> 2.
// Records are read from a float texture, four texels each, 2048 texels a row: one plain draw
// of indexed triangles instead of an instanced one, which software rasterisers set up per
// instance at a cost of microseconds each.
precision highp float;
precision highp int;

uniform highp sampler2D recs;

// Columns (cM0, cM1), (cM2, cM3), (cM4, cM5): the 2 by 2 part row by row, then the centre.
uniform mat3x2 cam;

flat out int vMode;
flat out vec3 vParam;
flat out vec2 vSize;
flat out vec4 vColour;
out vec2 vTex;

void main() {
    int t = (gl_VertexID >> 2) * 4;
    ivec2 at = ivec2(t & 2047, t >> 11);
    vec4 spr = texelFetch(recs, at, 0);                  // frame rect | shape number, p1, p2, p3
    vec4 pos = texelFetch(recs, at + ivec2(1, 0), 0);    // x, y, offset x, offset y
    vec4 trans = texelFetch(recs, at + ivec2(2, 0), 0);  // scale x | width, scale y | height, angle, flags
    vec4 blend = texelFetch(recs, at + ivec2(3, 0), 0);  // red, green, blue, opacity
    vec2 c = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));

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
