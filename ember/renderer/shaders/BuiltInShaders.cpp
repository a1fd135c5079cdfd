/*
 * Holds the GLSL source text of the stock vertex and fragment shaders. The sources use names such
 * as EM_MVPMatrix and EM_Texture0 without declaring them, and the lit ones test light-count macros
 * they do not define, so a preamble has to supply these before compiling. A vertex and a fragment
 * shader fit together when the first writes the varyings the second reads, under the same names
 * and types. The 2D shaders mostly share v_fragmentColor and v_texCoord, the 3D ones
 * TextureCoordOut. Two lit fragment shaders are joined from a common text at static
 * initialisation; the others are plain literals.
 */
#include "ember/renderer/shaders/BuiltInShaders.h"

#include <string>

namespace ember {
namespace shaders {

// Takes positions in model space and passes colour and texture coordinate on unchanged. lowp is
// enough for colours from 0 to 1, while texture coordinates need the finer steps of mediump.
const char* const positionTextureColor_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
void main()
{
    gl_Position = EM_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// For vertices already in world space, such as the renderer's batches.
const char* const positionTextureColor_noMVP_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
void main()
{
    gl_Position = EM_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Multiplies texel and vertex colour channel by channel, so a texel of 0.8 under a vertex colour
// of 0.5 gives 0.4. It fits both vertex shaders above, since they write the same two varyings.
const char* const positionTextureColor_frag = R"(
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
void main()
{
    gl_FragColor = v_fragmentColor * texture2D(EM_Texture0, v_texCoord);
}
)";

const char* const positionTextureColorAlphaTest_frag = R"(
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform float EM_alpha_value;
void main()
{
    vec4 texColor = texture2D(EM_Texture0, v_texCoord);
    if (texColor.a <= EM_alpha_value)
        discard;
    gl_FragColor = texColor * v_fragmentColor;
}
)";

// For untextured geometry: it writes no texture coordinate, so it cannot be linked with a fragment
// shader that reads v_texCoord.
const char* const positionColor_vert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
varying lowp vec4 v_fragmentColor;
void main()
{
    gl_Position = EM_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

// Draws points whose size in pixels comes from the x of a_texCoord. The colour is premultiplied by
// its alpha and by u_alpha: (1, 0.5, 0) with alpha 0.5 and u_alpha 0.5 is scaled by 0.25 to (0.25,
// 0.125, 0), with alpha 0.25. Blending should therefore use a source factor of one, or alpha would
// be applied twice.
const char* const positionColorTextureAsPointsize_vert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform float u_alpha;
varying lowp vec4 v_fragmentColor;
void main()
{
    gl_Position = EM_MVPMatrix * a_position;
    gl_PointSize = a_texCoord.x;
    v_fragmentColor = vec4(a_color.rgb * a_color.a * u_alpha, a_color.a * u_alpha);
}
)";

// Writes the interpolated colour as it comes, so any premultiplying is left to the vertex shader
// it is linked with.
const char* const positionColor_frag = R"(
varying lowp vec4 v_fragmentColor;
void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

// Writes no colour varying, so it needs a fragment shader that does not read v_fragmentColor, such
// as one of the next two.
const char* const positionTexture_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying mediump vec2 v_texCoord;
void main()
{
    gl_Position = EM_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// Shows the texel as it is, without tint or fading.
const char* const positionTexture_frag = R"(
varying mediump vec2 v_texCoord;
void main()
{
    gl_FragColor = texture2D(EM_Texture0, v_texCoord);
}
)";

// One tint for the whole draw instead of one per vertex. GL sets uniforms to 0 when a program is
// linked, so until u_color is set the output is transparent black.
const char* const positionTexture_uColor_frag = R"(
uniform vec4 u_color;
varying mediump vec2 v_texCoord;
void main()
{
    gl_FragColor = texture2D(EM_Texture0, v_texCoord) * u_color;
}
)";

// Alpha-only textures: the colour comes from the vertices.
const char* const positionTextureA8Color_frag = R"(
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
void main()
{
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(EM_Texture0, v_texCoord).a);
}
)";

// Takes colour and point size from uniforms, so only positions are read from the vertex data. All
// vertices of a draw write the same colour, which makes the interpolated value constant.
// gl_PointSize matters only when points are drawn.
const char* const position_uColor_vert = R"(
attribute vec4 a_position;
uniform vec4 u_color;
uniform float u_pointSize;
varying lowp vec4 v_fragmentColor;
void main()
{
    gl_Position = EM_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

// Premultiplies the colour as the point-size shader above does. The texture coordinate is not for
// a texture here: the matching fragment shader measures its length to cut out a disc. The
// attribute is spelled a_texcoord, with a small c, unlike a_texCoord elsewhere, so lookups by name
// have to use this spelling.
const char* const positionColorLengthTexture_vert = R"(
attribute mediump vec4 a_position;
attribute mediump vec2 a_texcoord;
attribute mediump vec4 a_color;
uniform float u_alpha;
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
void main()
{
    v_color = vec4(a_color.rgb * a_color.a * u_alpha, a_color.a * u_alpha);
    v_texcoord = a_texcoord;
    gl_Position = EM_MVPMatrix * a_position;
}
)";

// A filled disc of radius 1 in texture-coordinate space.
const char* const positionColorLengthTexture_frag = R"(
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
void main()
{
    gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)";

// Reads a distance field from the texture's alpha, with the glyph edge at 0.5. Coverage rises
// smoothly from 0 at 0.46 through 0.5 at the edge to 1 at 0.54, which softens the outline. The
// width is fixed in distance units, so the soft band on screen grows and shrinks with the text.
const char* const labelDistanceFieldNormal_frag = R"(
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform vec4 u_textColor;
void main()
{
    float dist = texture2D(EM_Texture0, v_texCoord).a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist) * u_textColor.a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, alpha);
}
)";

// Uses the same distance field with a halo around the glyph. alpha is the glyph's own coverage and
// mixes from effect to text colour; mu is the halo, which starts at a distance of 0.25, where the
// square root reaches 0.5. At 0.36 the root is 0.6, so mu is about 0.1 and alpha 0: a faint effect
// colour. From 0.54 on alpha is 1 and only the text colour shows.
const char* const labelDistanceFieldGlow_frag = R"(
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform vec4 u_effectColor;
uniform vec4 u_textColor;
void main()
{
    float dist = texture2D(EM_Texture0, v_texCoord).a;
    float alpha = smoothstep(0.46, 0.54, dist);
    float mu = smoothstep(0.5, 1.0, sqrt(dist));
    vec4 color = u_effectColor * (1.0 - alpha) + u_textColor * alpha;
    gl_FragColor = v_fragmentColor * vec4(color.rgb, max(alpha, mu) * color.a);
}
)";

// Tints first and then takes the weighted brightness, keeping alpha. The weights add up to 1, so
// white stays white, while pure green becomes 0.7152. The colour varying is mediump here and lowp
// in the vertex shaders, which is allowed because precision need not match across the two stages.
const char* const uiGrayScale_frag = R"(
varying mediump vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
void main()
{
    vec4 c = v_fragmentColor * texture2D(EM_Texture0, v_texCoord);
    float gray = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    gl_FragColor = vec4(gray, gray, gray, c.a);
}
)";

// The glyph texture supplies only coverage, in its alpha channel; the colour comes from
// u_textColor and is then tinted by the vertex colour.
const char* const labelNormal_frag = R"(
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform vec4 u_textColor;
void main()
{
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * texture2D(EM_Texture0, v_texCoord).a);
}
)";

// Effect type 0 text, 1 outline, 2 shadow; the outline lives in the red channel.
const char* const labelOutline_frag = R"(
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform vec4 u_effectColor;
uniform vec4 u_textColor;
uniform int u_effectType;
void main()
{
    vec4 sample = texture2D(EM_Texture0, v_texCoord);
    float fontAlpha = sample.a;
    float outlineAlpha = sample.r;
    if (u_effectType == 0)
        gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * fontAlpha);
    else if (u_effectType == 1)
        gl_FragColor = v_fragmentColor * vec4(u_effectColor.rgb, u_effectColor.a * outlineAlpha * (1.0 - fontAlpha));
    else
        gl_FragColor = v_fragmentColor * vec4(u_effectColor.rgb, u_effectColor.a * outlineAlpha);
}
)";

// Turns the vertical texture coordinate round, so 0.25 becomes 0.75. The other 3D mesh vertex
// shaders do the same, and a mesh must look alike whichever of them draws it.
const char* const position3D_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 TextureCoordOut;
void main()
{
    gl_Position = EM_MVPMatrix * a_position;
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
}
)";

// Skins a vertex by up to four joints. Each joint takes three palette vectors, the rows of a 3 by
// 4 matrix, so joint 5 uses entries 15 to 17 and the highest usable joint is 59. The rows are
// blended by weight first, and one dot product per row then gives x, y and z. A weight of 0 ends
// the chain, so used weights have to come first: in (0.5, 0, 0.5, 0) the third is never read.
// Weights should add up to 1, because the blended rows are not rescaled.
const char* const skinPositionTexture3D_vert = R"(
attribute vec3 a_position;
attribute vec4 a_blendWeight;
attribute vec4 a_blendIndex;
attribute vec2 a_texCoord;
const int SKINNING_JOINT_COUNT = 60;
uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];
varying vec2 TextureCoordOut;

vec4 getPosition()
{
    float blendWeight = a_blendWeight[0];
    int matrixIndex = int(a_blendIndex[0]) * 3;
    vec4 matrixPalette1 = u_matrixPalette[matrixIndex] * blendWeight;
    vec4 matrixPalette2 = u_matrixPalette[matrixIndex + 1] * blendWeight;
    vec4 matrixPalette3 = u_matrixPalette[matrixIndex + 2] * blendWeight;
    blendWeight = a_blendWeight[1];
    if (blendWeight > 0.0)
    {
        matrixIndex = int(a_blendIndex[1]) * 3;
        matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
        matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
        matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
        blendWeight = a_blendWeight[2];
        if (blendWeight > 0.0)
        {
            matrixIndex = int(a_blendIndex[2]) * 3;
            matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
            matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
            matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
            blendWeight = a_blendWeight[3];
            if (blendWeight > 0.0)
            {
                matrixIndex = int(a_blendIndex[3]) * 3;
                matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
                matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
                matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
            }
        }
    }
    vec4 p = vec4(a_position, 1.0);
    return vec4(dot(p, matrixPalette1), dot(p, matrixPalette2), dot(p, matrixPalette3), 1.0);
}

void main()
{
    gl_Position = EM_MVPMatrix * getPosition();
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
}
)";

// Reads no varyings, so it can be linked with either of the two unlit 3D vertex shaders above;
// their texture coordinate then goes unread.
const char* const color3D_frag = R"(
uniform vec4 u_color;
void main()
{
    gl_FragColor = u_color;
}
)";

// The textured counterpart of color3D_frag: u_color scales the texel, and white leaves it
// unchanged.
const char* const colorTexture3D_frag = R"(
varying mediump vec2 TextureCoordOut;
uniform vec4 u_color;
void main()
{
    gl_FragColor = texture2D(EM_Texture0, TextureCoordOut) * u_color;
}
)";

// Prepares lighting in eye space, so light positions and directions have to be given in eye space
// too. With USE_NORMAL_MAPPING the light vectors are turned into tangent space by dot products
// with tangent, binormal and normal, because the fragment shader takes its normal from a texture
// in that space; otherwise the eye-space normal is passed on. Vectors to point and spot lights
// keep their length, which the fragment shader needs for the falloff. The macros must have the
// same values in both stages, or the varyings will not match.
const char* const positionNormalTexture3D_vert = R"(
#ifdef USE_NORMAL_MAPPING
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];
#endif
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
uniform vec3 u_PointLightSourcePosition[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
uniform vec3 u_SpotLightSourcePosition[MAX_SPOT_LIGHT_NUM];
#ifdef USE_NORMAL_MAPPING
uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];
#endif
#endif

attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;
#ifdef USE_NORMAL_MAPPING
attribute vec3 a_tangent;
attribute vec3 a_binormal;
#endif
varying vec2 TextureCoordOut;

#ifdef USE_NORMAL_MAPPING
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
varying vec3 v_dirLightDirection[MAX_DIRECTIONAL_LIGHT_NUM];
#endif
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];
#ifdef USE_NORMAL_MAPPING
varying vec3 v_spotLightDirection[MAX_SPOT_LIGHT_NUM];
#endif
#endif
#ifndef USE_NORMAL_MAPPING
varying vec3 v_normal;
#endif

void main()
{
    vec4 ePosition = EM_MVMatrix * a_position;
#ifdef USE_NORMAL_MAPPING
    vec3 eTangent = normalize(EM_NormalMatrix * a_tangent);
    vec3 eBinormal = normalize(EM_NormalMatrix * a_binormal);
    vec3 eNormal = normalize(EM_NormalMatrix * a_normal);
#endif
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
#ifdef USE_NORMAL_MAPPING
    for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i)
    {
        v_dirLightDirection[i].x = dot(eTangent, u_DirLightSourceDirection[i]);
        v_dirLightDirection[i].y = dot(eBinormal, u_DirLightSourceDirection[i]);
        v_dirLightDirection[i].z = dot(eNormal, u_DirLightSourceDirection[i]);
    }
#endif
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)
    {
        vec3 pointLightDir = u_PointLightSourcePosition[i].xyz - ePosition.xyz;
#ifdef USE_NORMAL_MAPPING
        v_vertexToPointLightDirection[i].x = dot(eTangent, pointLightDir);
        v_vertexToPointLightDirection[i].y = dot(eBinormal, pointLightDir);
        v_vertexToPointLightDirection[i].z = dot(eNormal, pointLightDir);
#else
        v_vertexToPointLightDirection[i] = pointLightDir;
#endif
    }
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i)
    {
        vec3 spotLightDir = u_SpotLightSourcePosition[i] - ePosition.xyz;
#ifdef USE_NORMAL_MAPPING
        v_vertexToSpotLightDirection[i].x = dot(eTangent, spotLightDir);
        v_vertexToSpotLightDirection[i].y = dot(eBinormal, spotLightDir);
        v_vertexToSpotLightDirection[i].z = dot(eNormal, spotLightDir);
        v_spotLightDirection[i].x = dot(eTangent, u_SpotLightSourceDirection[i]);
        v_spotLightDirection[i].y = dot(eBinormal, u_SpotLightSourceDirection[i]);
        v_spotLightDirection[i].z = dot(eNormal, u_SpotLightSourceDirection[i]);
#else
        v_vertexToSpotLightDirection[i] = spotLightDir;
#endif
    }
#endif
#ifndef USE_NORMAL_MAPPING
    v_normal = EM_NormalMatrix * a_normal;
#endif
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = EM_PMatrix * ePosition;
}
)";

// Skins the vertex as skinPositionTexture3D_vert does and then lights it as the unskinned shader
// above does, so a change to either scheme has to be repeated here. Normal, tangent and binormal
// get a fourth component of 0, which drops the translation kept in each row's last element; the
// position gets 1 to keep it. Without normal mapping the tangent outputs are set to zero, since an
// out parameter left unwritten would be undefined. The model view matrix comes after skinning, so
// the palette works in model space.
const char* const skinPositionNormalTexture3D_vert = R"(
#ifdef USE_NORMAL_MAPPING
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];
#endif
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
uniform vec3 u_PointLightSourcePosition[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
uniform vec3 u_SpotLightSourcePosition[MAX_SPOT_LIGHT_NUM];
#ifdef USE_NORMAL_MAPPING
uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];
#endif
#endif

attribute vec3 a_position;
attribute vec4 a_blendWeight;
attribute vec4 a_blendIndex;
attribute vec2 a_texCoord;
attribute vec3 a_normal;
#ifdef USE_NORMAL_MAPPING
attribute vec3 a_tangent;
attribute vec3 a_binormal;
#endif

const int SKINNING_JOINT_COUNT = 60;
uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];
varying vec2 TextureCoordOut;

#ifdef USE_NORMAL_MAPPING
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
varying vec3 v_dirLightDirection[MAX_DIRECTIONAL_LIGHT_NUM];
#endif
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];
#ifdef USE_NORMAL_MAPPING
varying vec3 v_spotLightDirection[MAX_SPOT_LIGHT_NUM];
#endif
#endif
#ifndef USE_NORMAL_MAPPING
varying vec3 v_normal;
#endif

void getPositionAndNormal(out vec4 position, out vec3 normal, out vec3 tangent, out vec3 binormal)
{
    float blendWeight = a_blendWeight[0];
    int matrixIndex = int(a_blendIndex[0]) * 3;
    vec4 matrixPalette1 = u_matrixPalette[matrixIndex] * blendWeight;
    vec4 matrixPalette2 = u_matrixPalette[matrixIndex + 1] * blendWeight;
    vec4 matrixPalette3 = u_matrixPalette[matrixIndex + 2] * blendWeight;
    blendWeight = a_blendWeight[1];
    if (blendWeight > 0.0)
    {
        matrixIndex = int(a_blendIndex[1]) * 3;
        matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
        matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
        matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
        blendWeight = a_blendWeight[2];
        if (blendWeight > 0.0)
        {
            matrixIndex = int(a_blendIndex[2]) * 3;
            matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
            matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
            matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
            blendWeight = a_blendWeight[3];
            if (blendWeight > 0.0)
            {
                matrixIndex = int(a_blendIndex[3]) * 3;
                matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
                matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
                matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
            }
        }
    }
    vec4 p = vec4(a_position, 1.0);
    position = vec4(dot(p, matrixPalette1), dot(p, matrixPalette2), dot(p, matrixPalette3), 1.0);
    vec4 n = vec4(a_normal, 0.0);
    normal = vec3(dot(n, matrixPalette1), dot(n, matrixPalette2), dot(n, matrixPalette3));
#ifdef USE_NORMAL_MAPPING
    vec4 t = vec4(a_tangent, 0.0);
    tangent = vec3(dot(t, matrixPalette1), dot(t, matrixPalette2), dot(t, matrixPalette3));
    vec4 b = vec4(a_binormal, 0.0);
    binormal = vec3(dot(b, matrixPalette1), dot(b, matrixPalette2), dot(b, matrixPalette3));
#else
    tangent = vec3(0.0);
    binormal = vec3(0.0);
#endif
}

void main()
{
    vec4 position;
    vec3 normal;
    vec3 tangent;
    vec3 binormal;
    getPositionAndNormal(position, normal, tangent, binormal);
    vec4 ePosition = EM_MVMatrix * position;
#ifdef USE_NORMAL_MAPPING
    vec3 eTangent = normalize(EM_NormalMatrix * tangent);
    vec3 eBinormal = normalize(EM_NormalMatrix * binormal);
    vec3 eNormal = normalize(EM_NormalMatrix * normal);
#endif
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
#ifdef USE_NORMAL_MAPPING
    for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i)
    {
        v_dirLightDirection[i].x = dot(eTangent, u_DirLightSourceDirection[i]);
        v_dirLightDirection[i].y = dot(eBinormal, u_DirLightSourceDirection[i]);
        v_dirLightDirection[i].z = dot(eNormal, u_DirLightSourceDirection[i]);
    }
#endif
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)
    {
        vec3 pointLightDir = u_PointLightSourcePosition[i].xyz - ePosition.xyz;
#ifdef USE_NORMAL_MAPPING
        v_vertexToPointLightDirection[i].x = dot(eTangent, pointLightDir);
        v_vertexToPointLightDirection[i].y = dot(eBinormal, pointLightDir);
        v_vertexToPointLightDirection[i].z = dot(eNormal, pointLightDir);
#else
        v_vertexToPointLightDirection[i] = pointLightDir;
#endif
    }
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i)
    {
        vec3 spotLightDir = u_SpotLightSourcePosition[i] - ePosition.xyz;
#ifdef USE_NORMAL_MAPPING
        v_vertexToSpotLightDirection[i].x = dot(eTangent, spotLightDir);
        v_vertexToSpotLightDirection[i].y = dot(eBinormal, spotLightDir);
        v_vertexToSpotLightDirection[i].z = dot(eNormal, spotLightDir);
        v_spotLightDirection[i].x = dot(eTangent, u_SpotLightSourceDirection[i]);
        v_spotLightDirection[i].y = dot(eBinormal, u_SpotLightSourceDirection[i]);
        v_spotLightDirection[i].z = dot(eNormal, u_SpotLightSourceDirection[i]);
#else
        v_vertexToSpotLightDirection[i] = spotLightDir;
#endif
    }
#endif
#ifndef USE_NORMAL_MAPPING
    v_normal = EM_NormalMatrix * normal;
#endif
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = EM_PMatrix * ePosition;
}
)";

// The lighting shared by the lit colour and lit texture fragment shaders.
namespace {
// Has no main; the two shaders below append theirs. The sum starts from the ambient colour with
// alpha 1. Directional vectors point the way the light travels, hence the minus sign. Point lights
// fade with the square of distance over range: 0.75 at half the range, 0 from the full range on.
// Spot lights also fade between the cosines of the outer and inner angle; the outer must be the
// smaller, or smoothstep is undefined. A normal-map texel of (0.5, 0.5, 1) decodes to (0, 0, 1),
// the unchanged surface normal.
const char* const lightingFragmentCommon = R"(
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
uniform vec3 u_DirLightSourceColor[MAX_DIRECTIONAL_LIGHT_NUM];
uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
uniform vec3 u_PointLightSourceColor[MAX_POINT_LIGHT_NUM];
uniform float u_PointLightSourceRangeInverse[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
uniform vec3 u_SpotLightSourceColor[MAX_SPOT_LIGHT_NUM];
uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceInnerAngleCos[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceOuterAngleCos[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceRangeInverse[MAX_SPOT_LIGHT_NUM];
#endif
uniform vec3 u_AmbientLightSourceColor;
uniform vec4 u_color;
varying mediump vec2 TextureCoordOut;
#ifdef USE_NORMAL_MAPPING
uniform sampler2D u_normalTex;
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
varying vec3 v_dirLightDirection[MAX_DIRECTIONAL_LIGHT_NUM];
#endif
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];
#ifdef USE_NORMAL_MAPPING
varying vec3 v_spotLightDirection[MAX_SPOT_LIGHT_NUM];
#endif
#endif
#ifndef USE_NORMAL_MAPPING
varying vec3 v_normal;
#endif

vec3 computeLighting(vec3 normalVector, vec3 lightDirection, vec3 lightColor, float attenuation)
{
    float diffuse = max(dot(normalVector, lightDirection), 0.0);
    return lightColor * diffuse * attenuation;
}

vec4 combinedLight()
{
#ifdef USE_NORMAL_MAPPING
    vec3 normal = normalize(2.0 * texture2D(u_normalTex, TextureCoordOut).xyz - 1.0);
#else
    vec3 normal = normalize(v_normal);
#endif
    vec4 combined = vec4(u_AmbientLightSourceColor, 1.0);
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i)
    {
#ifdef USE_NORMAL_MAPPING
        vec3 lightDirection = normalize(v_dirLightDirection[i] * 2.0);
#else
        vec3 lightDirection = normalize(u_DirLightSourceDirection[i] * 2.0);
#endif
        combined.xyz += computeLighting(normal, -lightDirection, u_DirLightSourceColor[i], 1.0);
    }
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)
    {
        vec3 ldir = v_vertexToPointLightDirection[i] * u_PointLightSourceRangeInverse[i];
        float attenuation = clamp(1.0 - dot(ldir, ldir), 0.0, 1.0);
        combined.xyz += computeLighting(normal, normalize(v_vertexToPointLightDirection[i]),
                                        u_PointLightSourceColor[i], attenuation);
    }
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i)
    {
        vec3 ldir = v_vertexToSpotLightDirection[i] * u_SpotLightSourceRangeInverse[i];
        float attenuation = clamp(1.0 - dot(ldir, ldir), 0.0, 1.0);
        vec3 vertexToSpotLightDirection = normalize(v_vertexToSpotLightDirection[i]);
#ifdef USE_NORMAL_MAPPING
        vec3 spotLightDirection = normalize(v_spotLightDirection[i] * 2.0);
#else
        vec3 spotLightDirection = normalize(u_SpotLightSourceDirection[i] * 2.0);
#endif
        float spotCurrentAngleCos = dot(spotLightDirection, -vertexToSpotLightDirection);
        attenuation = clamp(attenuation * smoothstep(u_SpotLightSourceOuterAngleCos[i],
                                                     u_SpotLightSourceInnerAngleCos[i], spotCurrentAngleCos),
                            0.0, 1.0);
        combined.xyz += computeLighting(normal, vertexToSpotLightDirection, u_SpotLightSourceColor[i], attenuation);
    }
#endif
    return combined;
}
)";
} // namespace

namespace {
// Joined at run time because the common part is a pointer, not a literal the compiler could
// concatenate. With all three light counts at 0 the plain colour is written and even the ambient
// term is left out.
const std::string colorNormal3DSource = std::string(lightingFragmentCommon) + R"(
void main()
{
#if ((MAX_DIRECTIONAL_LIGHT_NUM > 0) || (MAX_POINT_LIGHT_NUM > 0) || (MAX_SPOT_LIGHT_NUM > 0))
    gl_FragColor = u_color * combinedLight();
#else
    gl_FragColor = u_color;
#endif
}
)";
} // namespace
// Points into the string above, which is never changed and so keeps its buffer. It has to stay
// below that string, as dynamic initialisation follows the order of definition within a source
// file. Static initialisers elsewhere may run earlier and should not read it.
const char* const colorNormal3D_frag = colorNormal3DSource.c_str();

namespace {
// Differs from the colour version only by the texel factor; without lights the tinted texel is
// written as it is.
const std::string colorNormalTexture3DSource = std::string(lightingFragmentCommon) + R"(
void main()
{
#if ((MAX_DIRECTIONAL_LIGHT_NUM > 0) || (MAX_POINT_LIGHT_NUM > 0) || (MAX_SPOT_LIGHT_NUM > 0))
    gl_FragColor = texture2D(EM_Texture0, TextureCoordOut) * u_color * combinedLight();
#else
    gl_FragColor = texture2D(EM_Texture0, TextureCoordOut) * u_color;
#endif
}
)";
} // namespace
// The same order rule holds as for colorNormal3D_frag: the string must be built before its address
// is taken.
const char* const colorNormalTexture3D_frag = colorNormalTexture3DSource.c_str();

// Applies only EM_PMatrix, so particle positions must already be in the space that matrix expects,
// and no node transform is added here. The colour comes per vertex, which lets particles of
// different colours share one draw.
const char* const particle3D_vert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying vec2 TextureCoordOut;
varying vec4 ColorOut;
void main()
{
    ColorOut = a_color;
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = EM_PMatrix * a_position;
}
)";

// Three factors are multiplied: texel, particle colour and a tint for the whole draw. A zero in
// any of them makes that channel 0.
const char* const particleTexture3D_frag = R"(
varying mediump vec2 TextureCoordOut;
varying mediump vec4 ColorOut;
uniform vec4 u_color;
void main()
{
    gl_FragColor = texture2D(EM_Texture0, TextureCoordOut) * ColorOut * u_color;
}
)";

// For particles without a texture; the texture coordinate written by particle3D_vert is simply not
// read.
const char* const particleColor3D_frag = R"(
varying mediump vec4 ColorOut;
uniform vec4 u_color;
void main()
{
    gl_FragColor = ColorOut * u_color;
}
)";

// Uses x and y directly as clip coordinates, so a quad from -1 to 1 fills the viewport whatever
// the camera does. Setting z and w both to 1 puts it on the far plane, so against a depth buffer
// cleared to 1 the depth test has to accept equal values. The view direction is the position
// turned by u_cameraRot; because w is 1, a translation in that matrix would shift the directions,
// so it should hold rotation only.
const char* const skybox3D_vert = R"(
uniform mat4 u_cameraRot;
attribute vec3 a_position;
varying vec3 v_reflect;
void main()
{
    vec4 reflect = u_cameraRot * vec4(a_position, 1.0);
    v_reflect = reflect.xyz;
    gl_Position = vec4(a_position.xy, 1.0, 1.0);
}
)";

// The interpolated direction is not normalised, as a cube map lookup depends only on where the
// vector points. u_Env must name a texture unit with a cube map bound.
const char* const skybox3D_frag = R"(
varying mediump vec3 v_reflect;
uniform samplerCube u_Env;
uniform vec4 u_color;
void main()
{
    gl_FragColor = textureCube(u_Env, v_reflect) * u_color;
}
)";

// Passes the normal on untransformed, so the lighting in terrain3D_frag happens in the terrain's
// own space and u_lightDir has to be given in that space as well.
const char* const terrain3D_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;
varying vec2 v_texCoord;
varying vec3 v_normal;
void main()
{
    gl_Position = EM_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
    v_normal = a_normal;
}
)";

// Without an alpha map one texture is stretched over the whole terrain. With one, four detail
// textures are tiled by u_detailSize and weighted by red, green, blue and one minus alpha: a map
// texel of (1, 0, 0, 1) shows only the first, (0, 0, 0, 0) only the fourth. The weights are not
// normalised, so they add up to 1 only where red, green and blue sum to alpha. u_lightDir points
// away from the light, hence its minus sign. A missing light map counts as white.
const char* const terrain3D_frag = R"(
precision mediump float;
uniform vec3 u_lightDir;
varying vec3 v_normal;
varying vec2 v_texCoord;
uniform int u_has_alpha;
uniform int u_has_light_map;
uniform sampler2D u_alphaMap;
uniform sampler2D u_texture0;
uniform sampler2D u_texture1;
uniform sampler2D u_texture2;
uniform sampler2D u_texture3;
uniform sampler2D u_lightMap;
uniform float u_detailSize[4];
void main()
{
    vec4 lightColor;
    if (u_has_light_map <= 0)
        lightColor = vec4(1.0, 1.0, 1.0, 1.0);
    else
        lightColor = texture2D(u_lightMap, v_texCoord);
    float lightFactor = dot(-u_lightDir, v_normal);
    if (u_has_alpha <= 0)
    {
        gl_FragColor = texture2D(u_texture0, v_texCoord) * lightColor * lightFactor;
    }
    else
    {
        vec4 blendFactor = texture2D(u_alphaMap, v_texCoord);
        vec4 color = texture2D(u_texture0, v_texCoord * u_detailSize[0]) * blendFactor.r
                   + texture2D(u_texture1, v_texCoord * u_detailSize[1]) * blendFactor.g
                   + texture2D(u_texture2, v_texCoord * u_detailSize[2]) * blendFactor.b
                   + texture2D(u_texture3, v_texCoord * u_detailSize[3]) * (1.0 - blendFactor.a);
        gl_FragColor = vec4(color.rgb * lightColor.rgb * lightFactor, 1.0);
    }
}
)";

// Draws a quad already in clip space at a chosen depth, so colour and depth can be reset by
// drawing. With w at 1 the uniform runs from -1 at the near plane to 1 at the far plane; under the
// default depth range, 0 is stored as 0.5.
const char* const cameraClear_vert = R"(
uniform float depth;
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec2 v_texCoord;
varying vec4 v_color;
void main()
{
    gl_Position = vec4(a_position.xy, depth, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

// Writes the quad's vertex colours as they are, so four different corner colours give a gradient.
const char* const cameraClear_frag = R"(
varying vec4 v_color;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = v_color;
}
)";

// The alpha channel comes from a second texture's red channel.
const char* const etc1AlphaTextureColor_frag = R"(
precision mediump float;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    vec4 texColor = vec4(texture2D(EM_Texture0, v_texCoord).rgb, texture2D(EM_Texture1, v_texCoord).r);
    texColor.rgb *= texColor.a;
    gl_FragColor = v_fragmentColor * texColor;
}
)";

// Rebuilds a texel from two textures, as ETC1 stores no alpha: colour from the first, alpha from
// the red of the second. Colour is premultiplied before the tint and the grey conversion. A texel
// of (0.8, 0.4, 0.2) with alpha 0.5 becomes (0.4, 0.2, 0.1) and, under a white tint, a grey of
// about 0.235.
const char* const etc1AlphaTextureGray_frag = R"(
precision mediump float;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    vec4 texColor = vec4(texture2D(EM_Texture0, v_texCoord).rgb, texture2D(EM_Texture1, v_texCoord).r);
    texColor.rgb *= texColor.a;
    texColor = v_fragmentColor * texColor;
    float gray = 0.2126 * texColor.r + 0.7152 * texColor.g + 0.0722 * texColor.b;
    gl_FragColor = vec4(gray, gray, gray, texColor.a);
}
)";

// Hands on the untransformed position as well, so the fragment shader measures distances in the
// layer's own units and the gradient scales and turns with the layer.
const char* const layerRadialGradient_vert = R"(
attribute vec4 a_position;
varying vec4 v_position;
void main()
{
    gl_Position = EM_MVPMatrix * a_position;
    v_position = a_position;
}
)";

// Distance is measured as a fraction of the radius, which must not be 0. Up to u_expand the start
// colour is solid; beyond it the colours mix linearly, so with u_expand 0.2 a distance of 0.6 is
// halfway. If u_expand is 1, the solid branch takes every distance up to 1 and the division by
// zero is not reached. Outside the circle the result is transparent black. highp is needed because
// squared distances soon pass the range mediump guarantees: 200 units squared is 40000.
const char* const layerRadialGradient_frag = R"(
precision highp float;
uniform vec4 u_startColor;
uniform vec4 u_endColor;
uniform vec2 u_center;
uniform float u_radius;
uniform float u_expand;
varying vec4 v_position;
void main()
{
    float d = distance(v_position.xy, u_center) / u_radius;
    if (d <= 1.0)
    {
        if (d <= u_expand)
            gl_FragColor = u_startColor;
        else
            gl_FragColor = mix(u_startColor, u_endColor, (d - u_expand) / (1.0 - u_expand));
    }
    else
    {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);
    }
}
)";

} // namespace shaders
} // namespace ember
