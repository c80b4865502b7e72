# Turns the reserved user comment of each file into a maker note: an IFD
# with offsets from the TIFF header (Canon-like, little-endian) or a
# "Apple iOS" note with offsets from its own start (big-endian).
import struct,sys
def patch(fn):
    b=bytearray(open(fn,'rb').read())
    i=b.find(b'Exif\0\0'); T=i+6
    le=b[T:T+2]==b'II'; E='<' if le else '>'
    u16=lambda p: struct.unpack_from(E+'H',b,T+p)[0]
    u32=lambda p: struct.unpack_from(E+'I',b,T+p)[0]
    def entries(off):
        n=u16(off); return [(off+2+12*k,u16(off+2+12*k),u16(off+4+12*k),u32(off+6+12*k),u32(off+10+12*k)) for k in range(n)]
    ifd0=u32(4)
    exif=[e for e in entries(ifd0) if e[1]==0x8769][0][4]
    for at,tag,typ,cnt,val in entries(exif):
        if tag==0x9286:
            N=val
            struct.pack_into(E+'H',b,T+at,0x927C)
            if le:
                note=struct.pack('<H',2)+struct.pack('<HHII',0x0c,4,1,12345)+struct.pack('<HHII',6,2,13,N+38)+struct.pack('<I',0)
                note+=struct.pack('<4H',2,0,1,3)+b'Canon EOS 5D\0'
            else:
                note=b'Apple iOS\0\0\x01MM'+struct.pack('>H',2)+struct.pack('>HHIi',1,9,1,11)+struct.pack('>HHII',2,7,400,44)+struct.pack('>I',0)
                note+=bytes((k*7)&255 for k in range(400))
            note=note+bytes(cnt-len(note))
            b[T+N:T+N+cnt]=note
        if tag==0x9204 and le:
            struct.pack_into('<ii',b,T+val,-2,6)
    open(fn,'wb').write(b)
patch('camera-le.jpg'); patch('camera-be.jpg')
