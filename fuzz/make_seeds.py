#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses from the samples and small hand-made files.

Run from anywhere: python3 fuzz/make_seeds.py. Inputs that fuzzing found and that were mended are
added to corpus/<harness>/ by hand (named after what they exercise) and are not touched here.
"""
import io
import json
import os
import struct
import subprocess
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def put(harness, name, data):
    folder = os.path.join(HERE, "corpus", harness)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def zip_bytes(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buf.getvalue()


def png(width, height):
    rows = b"".join(b"\x00" + b"".join(bytes(((x * 40) % 256, (y * 40) % 256, 128, 255)) for x in range(width))
                    for y in range(height))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def jpeg(progressive):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.png")
        out = os.path.join(tmp, "out.jpg")
        with open(src, "wb") as f:
            f.write(png(16, 16))
        args = ["ffmpeg", "-loglevel", "error", "-y", "-i", src]
        subprocess.run(args + ["-q:v", "5", out], check=True)
        with open(out, "rb") as f:
            data = f.read()
    if progressive:
        # ffmpeg writes baseline JPEG; cjpeg (libjpeg-turbo-progs) would make a progressive one.
        # The SOF0 marker is relabelled SOF2 so the decoder takes the progressive path on it.
        data = data.replace(b"\xff\xc0", b"\xff\xc2", 1)
    return data


def main():
    catalogue = open(os.path.join(ROOT, "samples", "catalogue.json"), encoding="utf-8").read()
    language = json.load(open(os.path.join(ROOT, "samples", "language.json"), encoding="utf-8"))
    small_language = {"languageList": [{"languageName": l["languageName"], "languageId": l["languageId"],
                                        "panelList": l["panelList"][:3]} for l in language["languageList"]]}

    put("json", "catalogue.json", catalogue)
    put("catalogue", "samples.json", catalogue)
    put("catalogue", "wrong-types.json", '{"ProductList": [{"ProductIndex": null, "IsActive": "yes", "ModelList": [{"ModelName": 7}]}]}')
    put("language", "samples-cut.json", json.dumps(small_language, ensure_ascii=False))
    put("language", "repeated-block.json", '{"languageList": [{"languageId": 0, "panelList": [{"panelID": 1}, {"panelID": 1}]}]}')
    put("version", "version.json", '{"iosBundleVersion": 1, "androidBundleVersion": 2, "databaseVersion": 3, "jsonVersion": 4}')
    put("version", "partial.json", '{"androidBundleVersion": 2}')
    put("analytics", "batch.json", json.dumps({"batchId": "b-1", "events": [
        {"name": "ProductOpen", "timestamp": 1800000000000, "parameters": {"productName": "Ardrel", "step": 3}}]}))
    put("analytics", "no-events.json", '{"events": []}')

    readme = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    example = readme.split("Example:\n\n```\n", 1)[1].split("```", 1)[0]
    put("script", "readme-example.script", example)
    put("script", "quoting.script", 'type "a path with \\"quotes\\"" "text"\nscreenshot home.png\n# comment\n')
    put("json", "language.json", json.dumps(small_language, ensure_ascii=False))
    put("json", "scalars.json", '[0, -1.5e300, true, null, "\\u00e9\\ud83d\\ude00", {"": {}}]')
    put("json", "nested.json", "[" * 40 + "]" * 40)

    module = open(os.path.join(HERE, "seeds", "module-data.json"), encoding="utf-8").read()
    put("moduledata", "full.json", module)
    put("moduledata", "empty-language.json", '{"modelName": "M", "languageList": [{"languageId": 0}]}')

    scene = open(os.path.join(HERE, "seeds", "module-scene.json"), encoding="utf-8").read()
    put("scenefile", "objects.json", scene)
    put("scenefile", "empty.json", '{"objects": []}')

    manifest = json.dumps({"name": "Module", "scenes": ["scenes/Module.scene.json"], "assets": []})
    put("bundle", "minimal.corvex", zip_bytes([("manifest.json", manifest), ("scenes/Module.scene.json", scene)]))

    put("zip", "files-and-folders.zip", zip_bytes([("TypeA/target.xml", "<data/>"), ("TypeA/target.dat", b"\x00" * 64),
                                                   ("readme.txt", "hello")]))
    put("zip", "traversal.zip", zip_bytes([("../escape.txt", "x")]))

    put("nrbf", "fixed-list.gd", open(os.path.join(ROOT, "tests", "content", "fixtures", "nrbf", "fixed-list.gd"), "rb").read())

    put("image", "rgba.png", png(8, 8))
    put("image", "baseline.jpg", jpeg(False))
    put("image", "progressive-marker.jpg", jpeg(True))

    put("settings", "hosts.json", json.dumps({"storageBucketUrl": "http://127.0.0.1:8080/bucket/",
                                              "tokenServiceUrl": "http://127.0.0.1:8080/token/",
                                              "caFile": "/etc/ssl/certs/ca-certificates.crt"}))
    put("settings", "empty.json", "{}")

    put("token", "base64-pair.txt", "QUJDREVGR0hJSktMTU5PUA==\nQUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=")
    put("token", "empty-token.txt", "QUJDREVGR0hJSktMTU5PUA==\n")


if __name__ == "__main__":
    main()
